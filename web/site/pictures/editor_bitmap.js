// The crop editor's bitmap of a picture: the picture itself up to a size
// that a phone's camera gives (every pixel kept, for a close look), and a
// smaller one beyond, since the editor's bitmap is held for as long as the
// picture is shown and a 49-megapixel one alone takes 196 MB. The editor is
// for the eye only: the input the converter gets is fitted from the
// picture's own pixels, whatever the editor shows.

export const EDITOR_MOST_PIXELS = 16_000_000;

// The size a bitmap of width x height is drawn into the editor at.
export function editorSize(width, height) {
  const pixels = width * height;
  if (pixels <= EDITOR_MOST_PIXELS) return { width, height };
  const share = Math.sqrt(EDITOR_MOST_PIXELS / pixels);
  return { width: Math.max(1, Math.floor(width * share)), height: Math.max(1, Math.floor(height * share)) };
}

// The bitmap, or a smaller one in its place (the larger closed at once,
// which frees its memory without waiting for the garbage collector).
export async function editorBitmap(bitmap) {
  const size = editorSize(bitmap.width, bitmap.height);
  if (size.width === bitmap.width && size.height === bitmap.height) return bitmap;
  let smaller;
  try {
    smaller = await createImageBitmap(bitmap, { resizeWidth: size.width, resizeHeight: size.height, resizeQuality: 'high' });
  } catch {
    return bitmap;
  }
  bitmap.close();
  return smaller;
}
