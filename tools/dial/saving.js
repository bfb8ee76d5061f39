// Handing the table's text over: as a downloaded file, and to the
// clipboard.

// Downloads text as a file of this name.
export function download(text, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "text/csv" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// Copies text to the clipboard; false when the browser refuses, and then
// the text stands selected in the fallback field for the person to copy.
export async function copy(text, fallback) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // Pages opened from file:// may be refused the clipboard API.
  }
  // The older copy command hands the text over exactly, CR LF included
  // (a text field would turn the line ends into LF).
  const putText = (event) => {
    event.clipboardData.setData("text/plain", text);
    event.preventDefault();
  };
  document.addEventListener("copy", putText);
  const copied = document.execCommand("copy");
  document.removeEventListener("copy", putText);
  if (copied) return true;
  fallback.value = text;
  fallback.hidden = false;
  fallback.focus();
  fallback.select();
  return false;
}
