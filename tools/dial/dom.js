// Small helpers for the page's elements.

export const $ = (id) => document.getElementById(id);

export function text(node, value) {
  node.textContent = value;
}

// A new element: "text" sets its text, data- and aria- names are
// attributes, other names properties.
export function element(tag, properties = {}, children = []) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(properties)) {
    if (name === "text") node.textContent = value;
    else if (name.startsWith("data-") || name.startsWith("aria-")) node.setAttribute(name, value);
    else node[name] = value;
  }
  node.append(...children);
  return node;
}
