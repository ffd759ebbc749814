"use strict";
// Sorting and filtering of the directory table. Without this script the table is the
// whole directory in BBS Name order; with it, a click on a heading puts the sites in the
// order of the door's index for that column (the sites' positions in data-order), a
// second click reverses it, and the filter keeps the rows holding the typed text (and,
// with the "answering" box ticked, only the sites that answered at the last probe).
//
// The rows stay where they are: row i shows the i-th site of the order and the filter,
// its texts (and marks) written into it, and the rows past the last site shown are out
// of the document. Moved rows would have their styles and boxes built anew.
//
// The rows come in groups (a <tbody> each), and once the columns' widths are taken from
// the whole table as the browser first lays it out, each group is laid out on its own
// with those widths, and only when near the screen (content-visibility: auto). The
// groups off the screen are still in the document and in the accessibility tree; a
// screen reader reads every row.
(() => {
  const table = document.getElementById("sites");
  const groups = Array.from(table.tBodies);
  const rows = groups.flatMap((group) => Array.from(group.rows));
  // The site each row shows, as its position in BBS Name order.
  const siteIn = rows.map((row, i) => i);
  const heads = Array.from(table.tHead.rows[0].cells);
  const tools = document.getElementById("tools");
  const filter = document.getElementById("filter");
  const shown = document.getElementById("shown");
  const answering = document.getElementById("answering");
  const orders = heads.map(() => null);
  let sorted = heads.findIndex((th) => th.getAttribute("aria-sort") === "ascending");
  let descending = false;
  let classes = null;
  let contents = null;
  let texts = null;
  // What each row's cells show now (slots[i][c]): the shape of their nodes, the nodes'
  // texts and attributes that may differ between sites of one shape (targets), and
  // their values. A cell holding a site's own nodes has no shape.
  let slots = null;
  // How many rows, from the first, are in the document.
  let inDocument = rows.length;

  // The texts and attributes of `nodes`, depth first: a Text node, or [element, name].
  const targetsOf = (nodes, out = []) => {
    for (const node of nodes) {
      if (node.nodeType === Node.ELEMENT_NODE) {
        for (const a of node.attributes) out.push([node, a.name]);
        targetsOf(node.childNodes, out);
      } else {
        out.push(node);
      }
    }
    return out;
  };
  const valueOf = (target) => (Array.isArray(target) ? target[0].getAttribute(target[1]) : target.data);
  const shapeOf = (nodes) =>
    Array.from(nodes, (node) =>
      node.nodeType === Node.ELEMENT_NODE
        ? node.nodeName + "[" + Array.from(node.attributes, (a) => a.name).join() + "](" + shapeOf(node.childNodes) + ")"
        : "#",
    ).join();

  // Each site's row class, its cells' contents, and its fields lower-cased, apart by a
  // line end so that no match spans two fields: read when the page is idle after
  // loading, or at the first click or keystroke. A cell's content is its shape and the
  // values of its targets, which a row's cell of the same shape takes by rewriting its
  // own (moved nodes would have their styles built anew), or else a copy of its nodes.
  // A cell with a <details> is the nodes themselves, which move with the site: whether
  // it is open is the reader's doing.
  const readRows = () => {
    if (texts !== null) return;
    classes = rows.map((row) => row.className);
    slots = rows.map((row) =>
      Array.from(row.cells, (cell) => {
        const targets = targetsOf(cell.childNodes);
        const shape = cell.querySelector("details") === null ? shapeOf(cell.childNodes) : null;
        return { cell, shape, targets, values: targets.map(valueOf) };
      }),
    );
    contents = slots.map((cells) =>
      cells.map(({ cell, shape, values }) => {
        if (shape === null) return { nodes: Array.from(cell.childNodes) };
        const copy = cell.childElementCount === 0 ? null : Array.from(cell.childNodes, (node) => node.cloneNode(true));
        return { shape, values: values.slice(), copy };
      }),
    );
    texts = rows.map((row) => Array.from(row.cells, (cell) => cell.textContent).join("\n").toLowerCase());
  };

  // The column whose heading has no data-order is the one the page is written in.
  const orderOf = (column) => {
    if (orders[column] === null) {
      const order = heads[column].dataset.order;
      if (order === undefined) {
        orders[column] = rows.map((row, i) => i);
      } else {
        orders[column] = order === "" ? [] : order.split(" ").map(Number);
      }
    }
    return orders[column];
  };

  const show = (i, site) => {
    if (siteIn[i] === site) return;
    siteIn[i] = site;
    const row = rows[i];
    if (row.className !== classes[site]) row.className = classes[site];
    const wanted = contents[site];
    for (let c = 0; c < wanted.length; ++c) {
      const slot = slots[i][c];
      const content = wanted[c];
      if (content.nodes) {
        slot.cell.replaceChildren(...content.nodes);
        slot.shape = null;
      } else if (slot.shape === content.shape) {
        const values = content.values;
        for (let k = 0; k < values.length; ++k) {
          if (slot.values[k] === values[k]) continue;
          const target = slot.targets[k];
          if (Array.isArray(target)) {
            target[0].setAttribute(target[1], values[k]);
          } else {
            target.data = values[k];
          }
          slot.values[k] = values[k];
        }
      } else {
        const nodes =
          content.copy === null ? content.values.map((value) => new Text(value)) : content.copy.map((node) => node.cloneNode(true));
        slot.cell.replaceChildren(...nodes);
        slot.shape = content.shape;
        slot.targets = targetsOf(nodes);
        slot.values = content.values.slice();
      }
    }
  };

  // Only the first `count` rows in the document: a group with none of them is hidden
  // whole, and the rows past them in the group that holds the last are taken out. A
  // row merely hidden inside a group the browser skips could stay in the accessibility
  // tree.
  const groupSizes = groups.map((group) => group.rows.length);
  const keepRows = (count) => {
    if (count === inDocument) return;
    let start = 0;
    groups.forEach((group, g) => {
      const size = groupSizes[g];
      const want = Math.max(0, Math.min(count, start + size) - start);
      const have = Math.max(0, Math.min(inDocument, start + size) - start);
      if (want === 0) {
        if (!group.hidden) group.hidden = true;
      } else {
        if (group.hidden) group.hidden = false;
        for (let i = have; i > want; --i) rows[start + i - 1].remove();
        for (let i = have; i < want; ++i) group.append(rows[start + i]);
      }
      start += size;
    });
    inDocument = count;
  };

  const count = (n) => (n === 1 ? "1 site" : n + " sites");

  // Writes the sites of the order that hold the filter's text into the rows.
  const render = () => {
    readRows();
    const order = orderOf(sorted);
    const wanted = filter.value.toLowerCase();
    const onlyAnswering = answering !== null && answering.checked;
    const last = order.length - 1;
    let kept = 0;
    for (let i = 0; i <= last; ++i) {
      const site = order[descending ? last - i : i];
      if (onlyAnswering && !classes[site].split(" ").includes("answering")) continue;
      if (wanted === "" || texts[site].includes(wanted)) show(kept++, site);
    }
    keepRows(kept);
    shown.textContent = kept === rows.length ? "All " + count(kept) + " shown" : kept + " of " + count(rows.length) + " shown";
  };

  const sortBy = (column) => {
    descending = column === sorted ? !descending : false;
    sorted = column;
    render();
    heads.forEach((th, i) => {
      if (i === column) {
        th.setAttribute("aria-sort", descending ? "descending" : "ascending");
      } else {
        th.removeAttribute("aria-sort");
      }
    });
  };

  heads.forEach((th, i) => {
    const button = document.createElement("button");
    button.type = "button";
    button.append(...th.childNodes);
    th.append(button);
    button.addEventListener("click", () => sortBy(i));
  });
  filter.addEventListener("input", render);
  if (answering !== null) answering.addEventListener("change", render);
  shown.textContent = "All " + count(rows.length) + " shown";
  tools.hidden = false;

  // The columns' widths as the whole table has them at its narrowest, each group's
  // height; then the groups laid out each on its own.
  table.classList.add("measuring");
  const widths = heads.map((th) => th.getBoundingClientRect().width);
  const heights = groups.map((group) => group.getBoundingClientRect().height);
  table.classList.remove("measuring");
  table.style.setProperty("--columns", widths.map((w) => `minmax(${w}px, ${w}fr)`).join(" "));
  table.style.setProperty("--width", widths.reduce((sum, w) => sum + w, 0) + "px");
  groups.forEach((group, i) => group.style.setProperty("--height", heights[i] + "px"));
  table.classList.add("grouped");

  if (window.requestIdleCallback) requestIdleCallback(readRows);
})();
