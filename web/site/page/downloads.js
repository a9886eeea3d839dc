// The page's download links, each on a blob of its own that is released when
// the link gets new contents or is withdrawn.

export function offerDownload(link, blob, fileName) {
  withdrawDownload(link);
  link.href = URL.createObjectURL(blob);
  link.download = fileName;
  link.hidden = false;
}

export function withdrawDownload(link) {
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.removeAttribute('href');
  link.removeAttribute('download');
  link.hidden = true;
}

// The name's last extension taken off: "photo" for "photo.jpg".
export function baseName(fileName) {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName || 'picture';
}
