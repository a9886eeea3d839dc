// Where the 224 x 283 frame lies on a picture of another size, in the
// picture's own pixels: "crop" cuts the frame's part out and scales it to
// fill, at a zoom from 1 (the largest frame of the converter's proportions)
// down to a frame of 224 x 283 of the picture's own pixels; "inside" puts
// the whole picture inside on bars; "stretch" scales each direction alone.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';

export const FIT_CROP = 'crop';
export const FIT_INSIDE = 'inside';
export const FIT_STRETCH = 'stretch';

// The frame at zoom 1: the largest of the converter's proportions that fits.
export function baseFrame(width, height) {
  const frameWidth = Math.min(width, (height * PICTURE_WIDTH) / PICTURE_HEIGHT);
  return { width: frameWidth, height: (frameWidth * PICTURE_HEIGHT) / PICTURE_WIDTH };
}

// The most the frame zooms in: until it covers 224 x 283 of the picture's
// own pixels, past which it would only magnify them (1 for a small picture).
export function maxZoom(width, height) {
  return Math.max(1, baseFrame(width, height).width / PICTURE_WIDTH);
}

// A crop centred on the picture, at zoom 1.
export function centredCrop(width, height) {
  return { x: width / 2, y: height / 2, zoom: 1 };
}

// A crop in proportion to the picture's size: its centre as a share of the
// width and the height, its zoom as it is (the zoom counts against the
// largest frame that fits, whatever the size).
export function relativeCrop(width, height, crop) {
  return { x: crop.x / width, y: crop.y / height, zoom: crop.zoom };
}
export function cropFromRelative(width, height, relative) {
  return { x: relative.x * width, y: relative.y * height, zoom: relative.zoom };
}

// A relative crop on the picture turned a quarter right: the point at (x, y)
// of a picture lies, turned, at (1 - y, x); the zoom is kept.
export function relativeCropTurnedRight(relative) {
  return { x: 1 - relative.y, y: relative.x, zoom: relative.zoom };
}

// The crop brought within bounds: the zoom within 1 to maxZoom, the frame
// wholly on the picture.
export function clampCrop(width, height, crop) {
  const zoom = Math.min(maxZoom(width, height), Math.max(1, crop.zoom));
  const base = baseFrame(width, height);
  const halfWidth = base.width / zoom / 2;
  const halfHeight = base.height / zoom / 2;
  const within = (v, half, size) => Math.min(size - half, Math.max(half, v));
  return { x: within(crop.x, halfWidth, width), y: within(crop.y, halfHeight, height), zoom };
}

// The part of the picture that fills the converter's picture, as edges in
// the picture's pixels.
export function cropRegion(width, height, crop) {
  const c = clampCrop(width, height, crop);
  const base = baseFrame(width, height);
  const w = base.width / c.zoom;
  const h = base.height / c.zoom;
  return { left: c.x - w / 2, top: c.y - h / 2, right: c.x + w / 2, bottom: c.y + h / 2 };
}

// The region a fit takes of the picture: the crop's for FIT_CROP, the whole
// picture otherwise.
export function fitRegion(width, height, fit, crop) {
  if (fit === FIT_CROP) return cropRegion(width, height, crop);
  return { left: 0, top: 0, right: width, bottom: height };
}

// The crop whose region has the edges typed in, in the picture's pixels:
// any of left, top, width and height, the others kept as they are. The
// frame keeps the converter's proportions, so a width sets the height and a
// height the width; where both are given the width wins. The top-left
// corner stays where it was typed, the frame then brought on the picture.
export function cropFromEdges(width, height, crop, edges) {
  const r = cropRegion(width, height, crop);
  const base = baseFrame(width, height);
  let frameWidth = r.right - r.left;
  if (edges.width !== undefined) frameWidth = edges.width;
  else if (edges.height !== undefined) frameWidth = (edges.height * PICTURE_WIDTH) / PICTURE_HEIGHT;
  const zoom = clampCrop(width, height, { ...crop, zoom: base.width / frameWidth }).zoom;
  const w = base.width / zoom;
  const h = base.height / zoom;
  const left = edges.left ?? r.left;
  const top = edges.top ?? r.top;
  return clampCrop(width, height, { x: left + w / 2, y: top + h / 2, zoom });
}

// How far along its travel the frame is, in each direction, from 0 (left or
// top) to 1, or null where it cannot move that way.
export function cropTravel(width, height, crop) {
  const r = cropRegion(width, height, crop);
  const spareX = width - (r.right - r.left);
  const spareY = height - (r.bottom - r.top);
  const epsilon = 1e-9;
  return {
    x: spareX > epsilon ? r.left / spareX : null,
    y: spareY > epsilon ? r.top / spareY : null,
  };
}

// The crop zoomed by factor about a point of the picture (x, y), which stays
// where it is on the screen: the point under the pointer, or under a pinch.
export function zoomAbout(width, height, crop, factor, point) {
  const zoom = crop.zoom * factor;
  const kept = clampCrop(width, height, { ...crop, zoom }).zoom / crop.zoom;
  return clampCrop(width, height, {
    x: point.x - (point.x - crop.x) / kept,
    y: point.y - (point.y - crop.y) / kept,
    zoom: crop.zoom * kept,
  });
}

// The axis a one-dimensional control moves the frame along: across where the
// frame has room that way, else down (null when it has no room either way).
export function travelAxis(width, height, crop) {
  const travel = cropTravel(width, height, crop);
  if (travel.x !== null) return 'x';
  return travel.y !== null ? 'y' : null;
}

// The crop with its frame at share t (0 to 1) of its travel along axis.
export function cropAtTravel(width, height, crop, axis, t) {
  const r = cropRegion(width, height, crop);
  const share = Math.min(1, Math.max(0, t));
  if (axis === 'x') return clampCrop(width, height, { ...crop, x: share * (width - (r.right - r.left)) + (r.right - r.left) / 2 });
  return clampCrop(width, height, { ...crop, y: share * (height - (r.bottom - r.top)) + (r.bottom - r.top) / 2 });
}

function formatZoom(zoom) {
  return `${(Math.round(zoom * 10) / 10).toFixed(1)}×`;
}

// The frame in words, as a screen reader reads it: "crop 38 % from the
// left, zoom 1.5×".
export function cropValueText(width, height, crop) {
  const c = clampCrop(width, height, crop);
  const travel = cropTravel(width, height, c);
  const parts = [];
  if (travel.x !== null) parts.push(`${Math.round(travel.x * 100)} % from the left`);
  if (travel.y !== null) parts.push(`${Math.round(travel.y * 100)} % from the top`);
  const where = parts.length > 0 ? `crop ${parts.join(', ')}` : 'crop of the whole picture';
  return `${where}, zoom ${formatZoom(c.zoom)}`;
}

export { formatZoom };
