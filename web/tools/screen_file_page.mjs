// Writes the page that the web page's "What now" links to: the section on
// the output files of docs/file-formats.md, which lays out the screen file
// byte by byte,
// as HTML, so that it is there offline beside the page and is never a copy
// kept by hand. It reads the little Markdown that section uses: headings,
// paragraphs, tables and inline code.
//
//   node web/tools/screen_file_page.mjs docs/file-formats.md OUT.html

import { readFile, writeFile } from 'node:fs/promises';

const SECTION = '## The output files';

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// Inline code first, so that nothing inside it is read as anything else.
function inline(text) {
  return text
    .split(/(`[^`]*`)/)
    .map((piece) =>
      piece.startsWith('`') && piece.endsWith('`') && piece.length > 1
        ? `<code>${escapeHtml(piece.slice(1, -1).replace(/\\\|/g, '|'))}</code>`
        : escapeHtml(piece.replace(/\\\|/g, '|')),
    )
    .join('');
}

// A table row's cells: split on the pipes that are not escaped.
function cells(line) {
  return line
    .trim()
    .replace(/^\||\|$/g, '')
    .split(/(?<!\\)\|/)
    .map((cell) => cell.trim());
}

function table(lines) {
  const [head, , ...body] = lines;
  const row = (line, tag) => `<tr>${cells(line).map((c) => `<${tag}>${inline(c)}</${tag}>`).join('')}</tr>`;
  return `<table>\n<thead>${row(head, 'th')}</thead>\n<tbody>\n${body.map((l) => row(l, 'td')).join('\n')}\n</tbody>\n</table>`;
}

export function sectionHtml(readme) {
  const start = readme.indexOf(`\n${SECTION}\n`);
  if (start < 0) throw new Error(`no "${SECTION}" in the file`);
  const rest = readme.slice(start + 1);
  const end = rest.indexOf('\n## ', SECTION.length);
  const blocks = (end < 0 ? rest : rest.slice(0, end)).split(/\n\s*\n/);
  return blocks
    .map((block) => block.trim())
    .filter((block) => block.length > 0)
    .map((block) => {
      const lines = block.split('\n');
      if (block.startsWith('## ')) return `<h1>${inline(block.slice(3))}</h1>`;
      if (lines.every((line) => line.startsWith('|'))) return table(lines);
      return `<p>${inline(lines.join(' '))}</p>`;
    })
    .join('\n');
}

export function screenFilePage(readme) {
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>tessera: the output files</title>
<link rel="icon" href="favicon.svg" type="image/svg+xml">
<link rel="stylesheet" href="style.css">
</head>
<body>
<main class="document">
${sectionHtml(readme)}
<p><a href="./">Back to the converter</a></p>
</main>
</body>
</html>
`;
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) {
  const [readmePath, outPath] = process.argv.slice(2);
  await writeFile(outPath, screenFilePage(await readFile(readmePath, 'utf8')));
}
