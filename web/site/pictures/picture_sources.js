// Every way a picture comes into the page: the chooser, a drop anywhere on
// the page, a paste, the clipboard button where the browser lets a page read
// the clipboard, and the program's sample. Each hands a File to onFile;
// what goes wrong on the way is told through onMessage.

const IMAGE = 'image/';

// The picture of a paste: among its files, or among its items as a file.
function pastedPicture(data) {
  return (
    [...(data?.files ?? [])].find((f) => f.type.startsWith(IMAGE)) ??
    [...(data?.items ?? [])].find((item) => item.kind === 'file' && item.type.startsWith(IMAGE))?.getAsFile()
  );
}

export function wirePictureSources({ chooser, dropZone, pasteButton, sampleButton, onFile, onMessage }) {
  chooser.addEventListener('change', () => onFile(chooser.files[0]));

  // Pasted anywhere on the page (a copied screenshot, say).
  document.addEventListener('paste', (event) => {
    const file = pastedPicture(event.clipboardData);
    if (!file) return;
    event.preventDefault();
    onFile(file);
  });
  if (navigator.clipboard?.read) {
    pasteButton.hidden = false;
    pasteButton.addEventListener('click', async () => {
      try {
        for (const item of await navigator.clipboard.read()) {
          const type = item.types.find((t) => t.startsWith(IMAGE));
          if (!type) continue;
          const blob = await item.getType(type);
          onFile(new File([blob], `pasted.${type.slice(IMAGE.length)}`, { type }));
          return;
        }
        onMessage('The clipboard holds no picture.');
      } catch (error) {
        onMessage(`The clipboard could not be read: ${error.message}.`);
      }
    });
  }

  // The program's own sample, for a first try: one click, and the files are
  // those tessera gives for samples/sample.ppm.
  sampleButton.addEventListener('click', async () => {
    try {
      const response = await fetch('sample.ppm');
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      onFile(new File([await response.blob()], 'sample.ppm', { type: 'image/x-portable-pixmap' }));
    } catch (error) {
      onMessage(`The sample picture could not be had: ${error.message}.`);
    }
  });

  // Dropped anywhere on the page, so that a near miss does not make the
  // browser open the file in place of the page.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    dropZone.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) dropZone.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    dropZone.classList.remove('dragging');
    onFile(event.dataTransfer.files[0]);
  });
}
