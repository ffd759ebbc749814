"use strict";
// Sorting and filtering of the directory table. Without this script the table is the
// whole directory in BBS Name order; with it, a click on a heading puts the rows in the
// order of the door's index for that column (the rows' positions in data-order), a
// second click reverses it, and the filter keeps the rows holding the typed text.
(() => {
  const table = document.getElementById("sites");
  const body = table.tBodies[0];
  const rows = Array.from(body.rows);
  const heads = Array.from(table.tHead.rows[0].cells);
  const tools = document.getElementById("tools");
  const filter = document.getElementById("filter");
  const shown = document.getElementById("shown");
  const orders = heads.map(() => null);
  let sorted = heads.findIndex((th) => th.getAttribute("aria-sort") === "ascending");
  let descending = false;
  let texts = null;

  // The column whose heading has no data-order is the one the rows stand in.
  const orderOf = (column) => {
    if (orders[column] === null) {
      const order = heads[column].dataset.order;
      orders[column] = order === undefined ? rows.map((row, i) => i) : order.split(" ").map(Number);
    }
    return orders[column];
  };

  const sortBy = (column) => {
    descending = column === sorted ? !descending : false;
    sorted = column;
    const order = orderOf(column);
    const fragment = document.createDocumentFragment();
    const last = order.length - 1;
    for (let i = 0; i <= last; ++i) fragment.appendChild(rows[order[descending ? last - i : i]]);
    body.appendChild(fragment);
    heads.forEach((th, i) => {
      if (i === column) {
        th.setAttribute("aria-sort", descending ? "descending" : "ascending");
      } else {
        th.removeAttribute("aria-sort");
      }
    });
  };

  const count = (n) => (n === 1 ? "1 site" : n + " sites");

  const applyFilter = () => {
    // Each row's fields, lower-cased once, apart by a line end so that no match
    // spans two fields.
    if (texts === null) {
      texts = rows.map((row) => Array.from(row.cells, (cell) => cell.textContent).join("\n").toLowerCase());
    }
    const wanted = filter.value.toLowerCase();
    let kept = 0;
    for (let i = 0; i < rows.length; ++i) {
      const keep = texts[i].includes(wanted);
      if (rows[i].hidden === keep) rows[i].hidden = !keep;
      if (keep) ++kept;
    }
    shown.textContent = kept === rows.length ? "All " + count(kept) + " shown" : kept + " of " + count(rows.length) + " shown";
  };

  heads.forEach((th, i) => {
    const button = document.createElement("button");
    button.type = "button";
    button.append(...th.childNodes);
    th.append(button);
    button.addEventListener("click", () => sortBy(i));
  });
  filter.addEventListener("input", applyFilter);
  shown.textContent = "All " + count(rows.length) + " shown";
  tools.hidden = false;
})();
