// The browser's own context menu makes no sense in the program's windows,
// except on text fields where it offers copy and paste.
const TEXT_FIELD = 'input, textarea, [contenteditable]:not([contenteditable="false"])';

function isTextField(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(TEXT_FIELD) !== null;
}

export function blockContextMenu(): void {
  window.addEventListener("contextmenu", (e) => {
    if (!isTextField(e.target)) e.preventDefault();
  });
}
