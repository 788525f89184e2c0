"use strict";
// The page's own controls beside the screen, never on it: the help, and the
// Import, Export and Delete panels of drive C:. Every panel has a close
// button, and Escape inside it closes it; the keys then go back to the
// screen.
window.PixloomPanels = function(page, canvas) {
  const panel = document.getElementById("drive");
  const help = document.getElementById("help");
  const helpButton = document.getElementById("help-button");
  const chooser = document.getElementById("import-files");
  let mode = null;        // the panel shown: "import", "export", "delete" or null
  const waiting = [];     // the chosen files still to be named, the first shown
  const refused = [];     // the chosen files too large for drive C:, named in the panel
  let busy = false;       // an import is being stored

  const REASONS = { QuotaExceededError: "Disk full" };
  const reason = (error) => REASONS[error] || "Device I/O error";

  function backToScreen() { canvas.focus({ preventScroll: true }); }

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) made.textContent = text;
    if (className !== undefined) made.className = className;
    return made;
  }
  function button(text, action, className) {
    const made = element("button", text, className);
    made.type = "button";
    made.addEventListener("click", action);
    return made;
  }
  function closer(action) {
    const made = button("\u00d7", action, "close");
    made.title = "Close";
    made.setAttribute("aria-label", "Close");
    return made;
  }

  function revokeLinks() {
    for (const link of panel.querySelectorAll("a[href]")) URL.revokeObjectURL(link.href);
  }
  function show(kind, heading, items) {
    revokeLinks();
    mode = kind;
    const head = element("div", undefined, "head");
    head.append(element("span", heading), closer(closePanel));
    panel.replaceChildren(head, ...items);
    panel.hidden = false;
    head.lastChild.focus({ preventScroll: true });
  }
  function closePanel() {
    revokeLinks();
    mode = null;
    waiting.length = 0;
    refused.length = 0;
    panel.hidden = true;
    panel.replaceChildren();
    backToScreen();
  }

  function showHelp(shown) {
    help.hidden = !shown;
    helpButton.setAttribute("aria-expanded", String(shown));
    if (shown) help.querySelector(".close").focus({ preventScroll: true });
    else backToScreen();
  }
  helpButton.addEventListener("click", () => showHelp(help.hidden));
  help.querySelector(".close").addEventListener("click", () => showHelp(false));
  // Escape anywhere but on the screen (where it is the editor's key) closes
  // the drive's panel, else the help.
  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape" || e.defaultPrevented || e.target === canvas) return;
    if (mode !== null) closePanel();
    else if (!help.hidden) showHelp(false);
    else return;
    e.preventDefault();
  });

  const drive = () => page.drive;
  const emptyNote = () => element("span", "Drive C: is empty.");

  function callName(exported, name) {
    const text = allocateUTF8(name);
    try {
      return UTF8ToString(exported(text));
    } finally {
      Module._free(text);
    }
  }
  // The name a file gets on drive C:, by the rules of a name typed at LOAD.
  const dosEntry = (name) => callName(Module._pixloom_drive_entry, name);
  // The 8.3 name offered for a long one.
  const offeredEntry = (name) => callName(Module._pixloom_offered_entry, name);

  // Each file as it is, and as a PNG picture at the scale chosen here; the
  // pictures follow the scale as it changes.
  let pngScale = 4;
  let pictureRound = 0;  // the latest making of the pictures, which alone shows
  async function makePictures(files) {
    const round = ++pictureRound;
    const scale = pngScale;
    const made = [];
    for (const file of files) made.push(await PixloomPictures.pngOf(file.bytes, scale));
    if (round !== pictureRound) return;
    files.forEach((file, i) => {
      if (!file.place.isConnected) return;  // the panel changed meanwhile
      for (const old of file.place.querySelectorAll("a[href]")) URL.revokeObjectURL(old.href);
      if (made[i].blob === undefined) {
        file.place.replaceChildren("(no PNG: " + made[i].reason + ")");
        return;
      }
      const link = element("a", "as PNG", "png");
      link.href = URL.createObjectURL(made[i].blob);
      link.download = PixloomPictures.pngName(file.name);
      link.dataset.scale = scale;
      file.place.replaceChildren(link);
    });
  }
  async function showExport() {
    await drive().refresh();
    const names = drive().files();
    const files = names.map((name) => ({ name: name, bytes: drive().contents(name), place: element("span") }));
    const lines = files.map((file) => {
      const link = element("a", file.name + " (" + file.bytes.length + " bytes)");
      link.href = URL.createObjectURL(new Blob([file.bytes], { type: "application/octet-stream" }));
      link.download = file.name;
      const line = element("div", undefined, "file");
      line.append(link, file.place);
      return line;
    });
    const choice = element("select");
    choice.id = "png-scale";
    for (let n = 1; n <= 8; ++n) {
      choice.append(new Option(n + " \u00d7 (" + 40 * n + " \u00d7 " + 35 * n + " pixels)", n, false, n === pngScale));
    }
    choice.addEventListener("change", () => {
      pngScale = Number(choice.value);
      makePictures(files);
    });
    const label = element("label", "PNG pictures at ");
    label.append(choice);
    show("export", "Export: save a copy of a file from drive C:", names.length === 0 ? [emptyNote()] : [label, ...lines]);
    makePictures(files);
  }

  async function showDelete() {
    await drive().refresh();
    const names = drive().files();
    show("delete", "Delete a file from drive C:", names.length === 0 ? [emptyNote()] : names.map((name) =>
      button("Delete " + name, async () => {
        if (!confirm("Delete C:\\" + name + "?")) return;
        const error = await drive().store(name, null);
        if (error !== null) alert("C:\\" + name + " was not deleted: " + reason(error));
        showDelete();
      })));
  }

  // A PNG picture is taken as the icon file the converter would make of it.
  const pictures = new WeakMap();  // a chosen picture: its icon file's bytes, or why it makes none

  // The first chosen file, under the name offered for it, which the user
  // may change before it is stored; a picture that makes no icon file is
  // refused with the converter's reason.
  const LIMIT = PixloomDrive.FILE_LIMIT;
  const refusals = () => refused.map((file) => element("p", "Not imported: " + file.name + " has " +
    file.size.toLocaleString("en") + " bytes; drive C: takes files of up to 1 MB (" +
    LIMIT.toLocaleString("en") + " bytes).", "refused"));
  async function showImport() {
    if (waiting.length === 0) {
      if (refused.length > 0) show("import", "Import onto drive C:", refusals());
      else closePanel();
      return;
    }
    const file = waiting[0];
    if (!pictures.has(file)) {
      try {
        if (await PixloomPictures.isPicture(file)) pictures.set(file, await PixloomPictures.iconOf(file));
      } catch (error) {  // the file went away since it was chosen, say
        pictures.set(file, { reason: "cannot read: " + error.message });
      }
      if (waiting[0] !== file) return;  // the panel was closed or the file skipped meanwhile
    }
    const picture = pictures.get(file);
    if (picture !== undefined && picture.reason !== undefined) {
      const why = element("span", file.name + ": " + picture.reason, "refused");
      show("import", "Import onto drive C:", [why, button("Skip", () => { waiting.shift(); showImport(); }, "skip")]);
      return;
    }
    const field = element("input");
    field.id = "import-name";
    field.type = "text";
    field.spellcheck = false;
    field.autocapitalize = "characters";
    field.value = offeredEntry(picture !== undefined ? PixloomPictures.iconName(file.name) : file.name);
    const label = element("label", "Import " + file.name + " as C:\\");
    label.append(field);
    const take = () => importFile(file, field);
    field.addEventListener("keydown", (e) => {
      if (e.key !== "Enter") return;
      e.preventDefault();
      take();
    });
    const more = waiting.length > 1 ? [element("span", (waiting.length - 1) + " more to follow")] : [];
    show("import", "Import onto drive C:", [...refusals(), label, button("Import", take, "take"),
      button("Skip", () => { waiting.shift(); showImport(); }, "skip"), ...more]);
    field.focus();
    field.select();
  }

  async function importFile(file, field) {
    if (busy || waiting[0] !== file) return;
    const typed = field.value;
    const entry = dosEntry(typed);
    if (entry === "") {
      alert("No DOS name can be made of: " + typed);
      field.focus();
      return;
    }
    busy = true;
    try {
      await drive().refresh();
      const existing = drive().files().find((name) => name.toUpperCase() === entry);
      if (existing !== undefined && !confirm("C:\\" + entry + " is already on drive C:. Replace it?")) {
        field.focus();
        return;
      }
      const picture = pictures.get(file);
      const bytes = picture !== undefined ? picture.bytes : new Uint8Array(await file.arrayBuffer());
      const error = await drive().store(existing !== undefined ? existing : entry, bytes);
      if (error !== null) {
        alert("C:\\" + entry + " was not stored: " + reason(error));
        field.focus();
        return;
      }
    } finally {
      busy = false;
    }
    if (waiting[0] !== file) return;  // the panel was closed meanwhile
    waiting.shift();
    showImport();
  }

  document.getElementById("import").addEventListener("click", () => chooser.click());
  chooser.addEventListener("change", () => {
    // Files chosen while others wait for their names join the end.
    const naming = mode === "import" && waiting.length > 0;
    if (!naming) {
      waiting.length = 0;
      refused.length = 0;
    }
    for (const file of Array.from(chooser.files)) (file.size > LIMIT ? refused : waiting).push(file);
    chooser.value = "";
    if (!naming) showImport();
  });
  document.getElementById("export").addEventListener("click", showExport);
  document.getElementById("delete").addEventListener("click", showDelete);

  // What another tab stored shows in an open list at once.
  return function driveChanged() {
    if (mode === "export") showExport();
    else if (mode === "delete") showDelete();
  };
};
