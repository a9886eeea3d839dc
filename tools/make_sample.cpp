// make_sample: draws the synthetic landscape that serves as the project's
// sample picture and writes it as a 224 x 283 P6 file.
//
// Usage: make_sample OUTPUT.ppm
//
// Everything is integer arithmetic, so every compiler and every optimisation
// level produces the same bytes, and the committed samples/sample.ppm can be
// checked against a fresh run.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Builds one picture in memory by painting layers from back to front, then writes it out as binary
// PPM. The layer functions share a single Canvas: some overwrite pixels, others blend a colour in
// by an alpha from 0 to 256, and the lake reads earlier layers back. The order of calls in main is
// therefore part of the picture. Texture comes from a hash of pixel coordinates and fixed seeds,
// so no random state is carried between layers.
constexpr int WIDTH = 224;
constexpr int HEIGHT = 283;

struct Rgb {
  int r, g, b;
};

class Canvas {
 public:
  Canvas() : pixels_(WIDTH * HEIGHT, Rgb{0, 0, 0}) {}

  // get and set do no bounds check, so the caller must keep x and y on the canvas; only blend
  // clips.
  Rgb get(int x, int y) const { return pixels_[y * WIDTH + x]; }
  void set(int x, int y, Rgb c) { pixels_[y * WIDTH + x] = c; }

  // alpha 0 keeps the pixel, 256 replaces it.
  void blend(int x, int y, Rgb c, int alpha) {
    // Off-canvas pixels are dropped here, so shapes may loop over their whole bounding box even
    // where it crosses an edge, as flowers and leaves near the border do.
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT || alpha <= 0) return;
    alpha = std::min(alpha, 256);
    Rgb& p = pixels_[y * WIDTH + x];
    // Division rounds towards zero, and alpha 256 lands exactly on c. Going from 0 to 255 at alpha
    // 128 gives 255 * 128 / 256 = 127.
    p.r += (c.r - p.r) * alpha / 256;
    p.g += (c.g - p.g) * alpha / 256;
    p.b += (c.b - p.b) * alpha / 256;
  }

  bool write(const char* path) const {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    bool ok = std::fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT) > 0;
    for (const Rgb& p : pixels_) {
      // Channels are ints and may leave 0..255 once grain is added, as when snow with blue 255
      // gets grain 7 and reaches 262. Clamping before the narrowing stops such a value wrapping
      // round to nearly black.
      const unsigned char bytes[3] = {clamp_byte(p.r), clamp_byte(p.g), clamp_byte(p.b)};
      ok = ok && std::fwrite(bytes, 1, 3, f) == 3;
    }
    // fclose stands first so that the file is closed even after a failed write; its own result
    // matters because buffered bytes may only reach the disk at this point.
    return std::fclose(f) == 0 && ok;
  }

 private:
  static unsigned char clamp_byte(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }
  std::vector<Rgb> pixels_;
};

// t = 0 gives a and t = scale gives b. t is not clamped, so callers limit it themselves where it
// could run past scale.
Rgb mix(Rgb a, Rgb b, int t, int scale) {
  return {a.r + (b.r - a.r) * t / scale, a.g + (b.g - a.g) * t / scale, a.b + (b.b - a.b) * t / scale};
}

Rgb shade(Rgb c, int percent) { return {c.r * percent / 100, c.g * percent / 100, c.b * percent / 100}; }

// Newton's method from above, rounding down: the guesses fall until one no longer does. For n = 10
// they go 10, 5, 3, and the next is 3 again, so 3 is returned.
std::int64_t isqrt(std::int64_t n) {
  if (n <= 0) return 0;
  std::int64_t x = n;
  std::int64_t y = (x + 1) / 2;
  while (y < x) {
    x = y;
    y = (x + n / x) / 2;
  }
  return x;
}

// Distance from (x, y) to (cx, cy) in sixteenths of a pixel.
int distance16(int x, int y, int cx, int cy) {
  const std::int64_t dx = x - cx;
  const std::int64_t dy = y - cy;
  // The factor 256 is 16 squared, taken inside the root to keep the fraction. An offset of (1, 1)
  // gives isqrt(512) = 22, that is 1.375 pixels, where whole pixels would give 1.
  return static_cast<int>(isqrt((dx * dx + dy * dy) * 256));
}

// Coverage of a disc of radius r with a one-pixel soft rim, as a blend alpha.
int disc_alpha(int x, int y, int cx, int cy, int r) {
  // Alpha is 256 up to half a pixel inside the radius and 0 from half a pixel outside it. Exactly
  // on the radius, 8 * 16 = 128 gives half coverage.
  return std::clamp((r * 16 + 8 - distance16(x, y, cx, cy)) * 16, 0, 256);
}

// Relies on unsigned wrap-around, which is well defined, so the same three inputs give the same
// value on every platform.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Smooth value noise in 0..255, lattice spacing `cell` pixels.
int noise(int x, int y, int cell, std::uint32_t seed) {
  // Expects x and y not to be negative, since / and % round towards zero and would break the
  // lattice there.
  const int gx = x / cell;
  const int gy = y / cell;
  const int fx = x % cell;
  const int fy = y % cell;
  // Neighbouring cells hash the same shared corners, so the noise has no seams at cell borders.
  auto corner = [&](int i, int j) { return static_cast<int>(hash(gx + i, gy + j, seed) & 255); };
  const int top = corner(0, 0) * (cell - fx) + corner(1, 0) * fx;
  const int bottom = corner(0, 1) * (cell - fx) + corner(1, 1) * fx;
  // The four weights add up to cell * cell, so the result stays within the corners' range of
  // 0..255.
  return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

// Height of a ridge through control points (x, y), linear between them.
int ridge(int x, const std::vector<std::pair<int, int>>& points) {
  // Points must be in increasing x, with x not left of the first. Between (0, 150) and (30, 128),
  // x = 15 gives 150 - 22 * 15 / 30 = 139. Past the last point its height is kept.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto [x0, y0] = points[i - 1];
    const auto [x1, y1] = points[i];
    if (x <= x1) return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
  }
  return points.back().second;
}

constexpr int HORIZON = 176;

void draw_sky(Canvas& canvas) {
  const Rgb zenith{28, 52, 140};
  const Rgb middle{110, 170, 225};
  const Rgb low{250, 196, 140};
  for (int y = 0; y < HORIZON; ++y) {
    // Two ramps that meet at row 100, where the second starts with t = 0 and so with exactly the
    // middle colour.
    const Rgb c = y < 100 ? mix(zenith, middle, y, 100) : mix(middle, low, y - 100, HORIZON - 100);
    for (int x = 0; x < WIDTH; ++x) canvas.set(x, y, c);
  }
}

void draw_sun(Canvas& canvas) {
  const int cx = 168;
  const int cy = 118;
  for (int y = 0; y < HORIZON; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const int d = distance16(x, y, cx, cy) / 16;
      // The glow falls off with the square of the distance: alpha 160 at the centre, 900 * 160 /
      // 3600 = 40 at 30 pixels. The d < 60 test is needed because the square would grow again
      // further out.
      if (d < 60) canvas.blend(x, y, Rgb{255, 214, 150}, (60 - d) * (60 - d) * 160 / 3600);
      canvas.blend(x, y, Rgb{255, 246, 190}, disc_alpha(x, y, cx, cy, 15));
    }
}

void draw_rainbow(Canvas& canvas) {
  const Rgb bands[] = {{230, 40, 40},  {245, 140, 30}, {240, 230, 40}, {60, 200, 70},
                       {40, 120, 230}, {90, 60, 200},  {160, 70, 210}};
  const int cx = 70;
  const int cy = 200;
  // Radii are in sixteenths of a pixel to match distance16.
  const int inner = 112 * 16;
  const int band = 4 * 16;
  for (int y = 0; y < HORIZON; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const int d = distance16(x, y, cx, cy);
      const int k = (d - inner) / band;
      // The d < inner test cannot be left to k: division rounds towards zero, so distances just
      // inside the arc would also give k = 0.
      if (d < inner || k >= 7) continue;
      // Fades out towards the top of the arc, like a rainbow in thin rain.
      const int fade = std::clamp(y - 20, 0, 100);
      // k counts outwards, so 6 - k puts the first colour of the table on the outer edge.
      canvas.blend(x, y, bands[6 - k], 70 * fade / 100);
    }
}

void draw_clouds(Canvas& canvas) {
  struct Puff {
    int x, y, r;
  };
  const Puff puffs[] = {{30, 40, 11}, {46, 33, 14}, {64, 38, 12}, {80, 44, 9},  {40, 48, 10},
                        {58, 49, 11}, {150, 22, 8}, {162, 17, 11}, {176, 21, 9}, {190, 26, 7}};
  for (const Puff& p : puffs)
    for (int y = p.y - p.r - 1; y <= p.y + p.r + 1; ++y)
      for (int x = p.x - p.r - 1; x <= p.x + p.r + 1; ++x) {
        // Lit from above: lower parts of a puff are greyer.
        const int lit = std::clamp(100 - (y - p.y + p.r) * 18 / p.r, 70, 100);
        // The factor 230 / 256 keeps even the core of a puff slightly see-through.
        canvas.blend(x, y, shade(Rgb{255, 252, 248}, lit), disc_alpha(x, y, p.x, p.y, p.r) * 230 / 256);
      }
}

void draw_balloon(Canvas& canvas) {
  const int cx = 120;
  const int cy = 78;
  const int r = 21;
  const Rgb stripes[] = {{220, 30, 40}, {250, 210, 30}, {30, 90, 210}, {250, 250, 250}};
  for (int y = cy - r - 1; y <= cy + r + 12; ++y)
    for (int x = cx - r - 1; x <= cx + r + 1; ++x) {
      // An envelope that narrows into a cone below its middle.
      int width = r;
      // Falls from 21 at the middle to 21 - 16 = 5 twenty rows lower. The floor of 5 on the next
      // line keeps the divisors below positive in the rows beneath that.
      if (y > cy) width = r - (y - cy) * (r - 5) / 20;
      if (width < 5) width = 5;
      const int top_alpha = disc_alpha(x, y, cx, cy, r);
      const int cone_alpha = y > cy && y <= cy + 20 && std::abs(x - cx) <= width ? 256 : 0;
      const int alpha = std::max(top_alpha, cone_alpha);
      if (alpha == 0) continue;
      // Eight bands span the current width, so the four colours appear twice and the stripes draw
      // together as it shrinks. Where the disc is wider than width the quotient can be negative,
      // and & 3 still yields an index of 0..3.
      const int stripe = ((x - cx + width) * 8 / (2 * width + 1)) & 3;
      // Rounded shading: darker towards the left and right rims.
      const int rim = std::abs(x - cx) * 100 / (width + 1);
      canvas.blend(x, y, shade(stripes[stripe], 100 - rim * rim * 45 / 10000), alpha);
    }
  const Rgb rope{70, 50, 30};
  for (int y = cy + 21; y <= cy + 26; ++y) {
    // The two ropes start ten pixels apart and each moves one pixel inwards after three rows.
    canvas.blend(cx - 5 + (y - cy - 21) / 3, y, rope, 256);
    canvas.blend(cx + 5 - (y - cy - 21) / 3, y, rope, 256);
  }
  for (int y = cy + 27; y <= cy + 31; ++y)
    for (int x = cx - 4; x <= cx + 4; ++x) canvas.blend(x, y, shade(Rgb{150, 100, 50}, 100 - (x - cx + 4) * 5), 256);
}

void draw_mountains(Canvas& canvas) {
  const std::vector<std::pair<int, int>> far = {{0, 150},  {30, 128}, {55, 140}, {92, 104}, {120, 132},
                                                {145, 122}, {175, 142}, {200, 118}, {223, 136}};
  for (int x = 0; x < WIDTH; ++x) {
    const int top = ridge(x, far) + static_cast<int>(hash(x, 0, 7) % 3);
    // Runs down to row 199 although the hills begin at row 190 or higher, so the hills cover the
    // lower edge and leave no gap.
    for (int y = top; y < 200; ++y) {
      // Haze: the lower slopes fade into the sky's colour.
      Rgb rock = mix(Rgb{96, 92, 150}, Rgb{170, 150, 180}, std::min(y - top, 40), 40);
      // Noise shifted by 5 adds 0..7 rows, which makes the snow line ragged. Snow is pure at row
      // 104, the highest ridge point, and gone by row 124; as no slope starts above 104, t cannot
      // be negative.
      if (y < 118 + (noise(x, y, 6, 3) >> 5)) rock = mix(Rgb{245, 245, 255}, rock, std::min(y - 104, 20), 20);
      const int grain = noise(x, y, 3, 11) / 16 - 8;
      canvas.set(x, y, Rgb{rock.r + grain, rock.g + grain, rock.b + grain});
    }
  }
}

void draw_hills(Canvas& canvas) {
  for (int x = 0; x < WIDTH; ++x) {
    // Two rolling hills: a sum of parabolic bumps.
    const int a = x - 50;
    const int b = x - 175;
    // Rows count downwards, so min picks the higher hill. The peaks are at 190 - 400 / 14 = 162
    // and 192 - 900 / 40 = 170, and max(0, ...) keeps the land level beyond each bump.
    const int top = std::min(190 - std::max(0, 400 - a * a / 8) / 14, 192 - std::max(0, 900 - b * b / 4) / 40);
    for (int y = top; y < 216; ++y) {
      const int depth = std::min(y - top, 30);
      Rgb grass = mix(Rgb{120, 180, 60}, Rgb{40, 110, 40}, depth, 30);
      const int n = noise(x, y, 5, 21) - 128;
      grass = Rgb{grass.r + n / 8, grass.g + n / 5, grass.b + n / 10};
      canvas.set(x, y, grass);
    }
  }
  // A row of hedges along the far field boundary.
  for (int x = 0; x < WIDTH; ++x)
    for (int y = 204; y < 208; ++y) canvas.blend(x, y, Rgb{30, 80, 30}, 120 + static_cast<int>(hash(x, y, 5) % 100));
}

void draw_lake(Canvas& canvas) {
  const int top = 212;
  const int bottom = 240;
  for (int y = top; y < bottom; ++y) {
    // The shoreline bulges in the middle.
    const int half = 70 + (y - top) * (bottom - y) / 5;
    for (int x = 112 - half; x <= 112 + half; ++x) {
      if (x < 0 || x >= WIDTH) continue;
      // Reflection of the sky, mirrored about the shore, with ripple stripes.
      const int mirrored = std::clamp(HORIZON - 1 - (y - top) * 4, 0, HORIZON - 1);
      Rgb water = shade(canvas.get(x, mirrored), 80);
      // Noise shifts the test by 0..6 rows, which breaks up the straight lines. A ripple brings
      // the 80 percent water back to about full brightness.
      const int ripple = ((y + noise(x, y, 8, 31) / 40) % 4 == 0) ? 125 : 100;
      water = shade(water, ripple);
      canvas.set(x, y, Rgb{water.r, water.g, std::min(255, water.b + 20)});
    }
  }
}

void draw_meadow(Canvas& canvas) {
  for (int y = 216; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const int depth = y - 216;
      Rgb grass = mix(Rgb{150, 190, 60}, Rgb{60, 140, 30}, depth, HEIGHT - 216);
      // Mown stripes that widen towards the viewer.
      if ((x + depth * 2 + (depth * depth) / 40) / (6 + depth / 8) % 2 == 0) grass = shade(grass, 88);
      const int n = noise(x, y, 2 + depth / 12, 41) - 128;
      canvas.set(x, y, Rgb{grass.r + n / 6, grass.g + n / 4, grass.b + n / 8});
    }
  const Rgb petals[] = {{230, 40, 60}, {250, 240, 240}, {200, 80, 220}, {250, 220, 40}};
  for (int i = 0; i < 90; ++i) {
    // The second hash argument (1, 2 or 3) gives each flower separate values for column, row and
    // colour.
    const int x = static_cast<int>(hash(i, 1, 51) % WIDTH);
    const int y = 242 + static_cast<int>(hash(i, 2, 51) % (HEIGHT - 242));
    // Nearer flowers are larger: radius 1 at row 242, 3 at row 282.
    const int r = 1 + (y - 242) / 16;
    const Rgb petal = petals[hash(i, 3, 51) % 4];
    for (int v = y - r - 1; v <= y + r + 1; ++v)
      for (int u = x - r - 1; u <= x + r + 1; ++u) canvas.blend(u, v, petal, disc_alpha(u, v, x, y, r));
    canvas.blend(x, y, Rgb{250, 200, 30}, 200);
  }
}

void draw_tree(Canvas& canvas) {
  const int trunk_x = 196;
  for (int y = 196; y < 258; ++y)
    for (int x = trunk_x - 4; x <= trunk_x + 4; ++x) {
      // Dividing y by 3 repeats each bark value over three rows, giving short upright streaks.
      const int bark = static_cast<int>(hash(x, y / 3, 61) % 30);
      canvas.set(x, y, shade(Rgb{110 + bark, 72 + bark / 2, 40}, 100 - std::abs(x - trunk_x) * 6));
    }
  struct Clump {
    int x, y, r;
  };
  const Clump clumps[] = {{196, 178, 22}, {178, 190, 15}, {214, 188, 14}, {190, 162, 13}, {205, 166, 12}};
  for (const Clump& c : clumps)
    for (int y = c.y - c.r - 1; y <= c.y + c.r + 1; ++y)
      for (int x = c.x - c.r - 1; x <= c.x + c.r + 1; ++x) {
        const int leaf = noise(x, y, 3, 71);
        // Sunlit from the upper right.
        const int light = std::clamp(70 + (x - c.x) - (y - c.y) + leaf / 8, 45, 110);
        canvas.blend(x, y, shade(Rgb{60, 140, 50}, light), disc_alpha(x, y, c.x, c.y, c.r));
      }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT.ppm\n");
    return 1;
  }
  Canvas canvas;
  draw_sky(canvas);
  draw_rainbow(canvas);
  draw_sun(canvas);
  draw_clouds(canvas);
  draw_mountains(canvas);
  draw_hills(canvas);
  // The meadow overwrites every pixel from row 216 down, so it has to come before the lake, which
  // reaches row 239.
  draw_meadow(canvas);
  draw_lake(canvas);
  // The balloon and tree follow the lake, so they do not appear in its reflection.
  draw_balloon(canvas);
  draw_tree(canvas);
  if (!canvas.write(argv[1])) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
