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
      if (order === undefined) {
        orders[column] = rows.map((row, i) => i);
      } else {
        orders[column] = order === "" ? [] : order.split(" ").map(Number);
      }
    }
    return orders[column];
  };

  const sortBy = (column) => {
    descending = column === sorted ? !descending : false;
    sorted = column;
    const order = orderOf(column);
    const last = order.length - 1;
    const sortedRows = new Array(order.length);
    for (let i = 0; i <= last; ++i) sortedRows[i] = rows[order[descending ? last - i : i]];
    // One replacement of all rows: the browser lays the table out once.
    body.replaceChildren(...sortedRows);
    heads.forEach((th, i) => {
      if (i === column) {
        th.setAttribute("aria-sort", descending ? "descending" : "ascending");
      } else {
        th.removeAttribute("aria-sort");
      }
    });
  };

  const count = (n) => (n === 1 ? "1 site" : n + " sites");

  // Each row's fields, lower-cased once, apart by a line end so that no match spans two
  // fields: read when the page is idle after loading, or at the first keystroke before.
  const readTexts = () => {
    if (texts === null) {
      texts = rows.map((row) => Array.from(row.cells, (cell) => cell.textContent).join("\n").toLowerCase());
    }
  };

  const applyFilter = () => {
    readTexts();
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
  if (window.requestIdleCallback) requestIdleCallback(readTexts);
})();
