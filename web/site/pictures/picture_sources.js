// Every way a picture comes into the page: the chooser, a drop anywhere on
// the page, a paste, the clipboard button where the browser lets a page read
// the clipboard, and the program's sample. Each hands a File to onFile;
// what goes wrong on the way is told through onMessage.

const IMAGE = 'image/';

// The files of a folder's entry, and of its folders, in no particular order.
async function filesOfEntry(entry) {
  if (entry.isFile) return [await new Promise((resolve, reject) => entry.file(resolve, reject))];
  if (!entry.isDirectory) return [];
  const reader = entry.createReader();
  const files = [];
  // A reader gives a folder's entries a batch at a time, until an empty one.
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) files.push(...(await filesOfEntry(child)));
  }
  return files;
}

// What was dropped: its files, and those in any folder dropped.
async function droppedFiles(data) {
  const entries = [...(data.items ?? [])].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  if (!entries.some((entry) => entry.isDirectory)) return [...data.files];
  const files = [];
  for (const entry of entries) files.push(...(await filesOfEntry(entry)));
  return files;
}

// The picture of a paste: among its files, or among its items as a file.
function pastedPicture(data) {
  return (
    [...(data?.files ?? [])].find((f) => f.type.startsWith(IMAGE)) ??
    [...(data?.items ?? [])].find((item) => item.kind === 'file' && item.type.startsWith(IMAGE))?.getAsFile()
  );
}

export function wirePictureSources({ chooser, dropZone, pasteButton, sampleButton, onFiles, onMessage }) {
  const onFile = (file) => onFiles([file]);
  chooser.addEventListener('change', () => onFiles([...chooser.files]));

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
    droppedFiles(event.dataTransfer).then(onFiles, (error) => onMessage(`The dropped files could not be read: ${error.message}.`));
  });
}
