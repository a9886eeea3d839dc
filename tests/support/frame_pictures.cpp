/*
 * Builds P6 frame files in memory from the sample picture or generated bytes, and turns a list of
 * such files into a prepared search. The frame makers return whole files, header included, so
 * search_over can write each one to disk and take it through the picture loader and the
 * linearising step before preparing it.
 */
#include "support/frame_pictures.h"
#include <sstream>

#include "colour/linear_image.h"
#include "image/image.h"
#include "reading/picture_read.h"
#include "support/e2e_helpers.h"
#include "support/temp_dir.h"

std::string shifted_sample(int shift, int percent) {
  const std::string sample = read_file(TESSERA_SAMPLE_PPM);
  const std::string header = e2e::p6_header(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT);
  // Counts back 3 x 224 x 283 = 190176 bytes from the end, so the sample's header may have any
  // length; a sample shorter than that makes substr throw.
  const std::string pixels = sample.substr(sample.size() - std::size_t{3} * e2e::PICTURE_WIDTH * e2e::PICTURE_HEIGHT);
  std::string out = pixels;
  for (int y = 0; y < e2e::PICTURE_HEIGHT; ++y)
    for (int x = 0; x < e2e::PICTURE_WIDTH; ++x) {
      // With shift 5, columns 0 to 5 take source column 0 and column 6 takes column 1.
      const int from = x >= shift ? x - shift : 0;
      for (int ch = 0; ch < 3; ++ch) {
        const unsigned char v = static_cast<unsigned char>(pixels[(std::size_t{224} * y + from) * 3 + ch]);
        // Rounds down: 201 at 70 percent gives 140.
        out[(std::size_t{224} * y + x) * 3 + ch] = static_cast<char>(v * percent / 100);
      }
    }
  return header + out;
}

std::vector<std::string> three_different_frames() {
  return {read_file(TESSERA_SAMPLE_PPM), shifted_sample(5, 70),
          e2e::p6_header(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT) +
              e2e::pattern_samples(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT, 3)};
}

std::unique_ptr<SharedSearch> search_over(const std::vector<std::string>& files, int threads, StripForm form) {
  std::unique_ptr<SharedSearch> search = shared_search_new(static_cast<int>(files.size()), threads, form);
  if (!search) return nullptr;
  TempDir dir;
  LinearImage linear = linear_image_new();
  for (std::size_t k = 0; k < files.size(); ++k) {
    write_file(dir.file("f.ppm"), files[k]);
    ImagePtr picture = image_load_file(dir.file("f.ppm").c_str());
    // One unreadable frame gives up the whole search, as its slot would stay unprepared.
    if (!picture) return nullptr;
    linearise_image(*picture, linear);
    shared_search_prepare_frame(*search, static_cast<int>(k), linear);
  }
  return search;
}

std::string pattern_frame(int seed) {
  return e2e::p6_header(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT) +
         e2e::pattern_samples(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT, seed);
}

std::string split_text(const SceneSplit& split) {
  std::ostringstream out;
  out << "sum " << summed_text(split.sum) << ":";
  for (const SceneRun& run : split.runs)
    out << " [" << run.first << "-" << run.last << " c" << run.combination << " " << summed_text(run.sum) << "]";
  return out.str();
}
