"use strict";
// Sorting and filtering of the directory table. Without this script the table is the
// whole directory in BBS Name order; with it, a click on a heading puts the sites in the
// order of the door's index for that column (the sites' positions in data-order), a
// second click reverses it, and the filter keeps the rows holding the typed text.
//
// A sort writes the sites' texts (and moves their marks) into the rows, which stay where
// they are: moved rows have their styles and boxes built anew by the browser, a quarter
// of a sort's time.
(() => {
  const table = document.getElementById("sites");
  const rows = Array.from(table.tBodies[0].rows);
  // The site each row shows, as its position in BBS Name order.
  const siteIn = rows.map((row, i) => i);
  const heads = Array.from(table.tHead.rows[0].cells);
  const tools = document.getElementById("tools");
  const filter = document.getElementById("filter");
  const shown = document.getElementById("shown");
  const orders = heads.map(() => null);
  let sorted = heads.findIndex((th) => th.getAttribute("aria-sort") === "ascending");
  let descending = false;
  let classes = null;
  let contents = null;
  let texts = null;

  // Each site's row class, its cells' contents (the text, or the nodes of a cell holding
  // markup), and its fields lower-cased, apart by a line end so that no match spans two
  // fields: read when the page is idle after loading, or at the first click or keystroke.
  const readRows = () => {
    if (texts === null) {
      classes = rows.map((row) => row.className);
      contents = rows.map((row) =>
        Array.from(row.cells, (cell) => (cell.childElementCount === 0 ? cell.textContent : Array.from(cell.childNodes))));
      texts = rows.map((row) => Array.from(row.cells, (cell) => cell.textContent).join("\n").toLowerCase());
    }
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

  const sortBy = (column) => {
    descending = column === sorted ? !descending : false;
    sorted = column;
    readRows();
    const order = orderOf(column);
    const last = order.length - 1;
    for (let i = 0; i <= last; ++i) {
      const site = order[descending ? last - i : i];
      if (siteIn[i] === site) continue;
      siteIn[i] = site;
      const row = rows[i];
      if (row.className !== classes[site]) row.className = classes[site];
      const wanted = contents[site];
      for (let c = 0; c < wanted.length; ++c) {
        const cell = row.cells[c];
        const text = cell.firstChild;
        if (typeof wanted[c] !== "string") {
          cell.replaceChildren(...wanted[c]);
        } else if (!(text instanceof Text)) {
          cell.replaceChildren(wanted[c]);
        } else if (text.data !== wanted[c]) {
          text.data = wanted[c];
        }
      }
    }
    if (filter.value !== "") applyFilter();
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
    readRows();
    const wanted = filter.value.toLowerCase();
    let kept = 0;
    for (let i = 0; i < rows.length; ++i) {
      const keep = texts[siteIn[i]].includes(wanted);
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
  if (window.requestIdleCallback) requestIdleCallback(readRows);
})();
