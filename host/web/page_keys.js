// A touch device's own keyboard at the prompt. The page reads keys from the
// canvas, which never brings up an on-screen keyboard; so while the program
// waits for keys on a touch device, a Keyboard button focuses a text field
// (the keyboard comes up within that tap) and an Esc button types Escape.
// What the field takes in reaches the program as the keys a desktop keyboard
// would have sent: its characters, Enter and Backspace.
"use strict";

// page: the page object (push, keysWanted); canvas: where keys go otherwise;
// keyDown: the canvas's key-down handler; key(named, character): queues one
// key, a named key of the host's list or a character.
function pixloomTouchKeys(stage, canvas, page, keyDown, key) {
  const ENTER = 1, BACKSPACE = 2, ESCAPE = 4;
  // What the field holds between edits: an on-screen keyboard's Backspace
  // needs something to delete before it reports itself.
  const REST = "  ";

  const panel = document.createElement("div");
  panel.id = "touch-keys";
  panel.hidden = true;
  panel.style.cssText = "position:absolute;right:4px;bottom:4px;display:flex;gap:6px;z-index:1";
  const keyboard = document.createElement("button");
  keyboard.type = "button";
  keyboard.id = "keyboard";
  keyboard.textContent = "Keyboard";
  const escape = document.createElement("button");
  escape.type = "button";
  escape.id = "escape";
  escape.textContent = "Esc";
  for (const button of [keyboard, escape]) button.style.cssText = "font:inherit;font-size:16px;padding:6px 14px";
  // Out of sight but focusable; 16 px, so that a phone does not zoom to it.
  const field = document.createElement("input");
  field.id = "type-in";
  field.type = "text";
  field.setAttribute("autocomplete", "off");
  field.setAttribute("autocapitalize", "off");
  field.setAttribute("autocorrect", "off");
  field.setAttribute("spellcheck", "false");
  field.setAttribute("aria-label", "Keys for the prompt");
  field.style.cssText = "position:absolute;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;font-size:16px";
  panel.append(keyboard, escape, field);
  stage.append(panel);
  // A tap or click here is not one on the screen.
  for (const type of ["pointerdown", "mousedown"]) panel.addEventListener(type, (e) => e.stopPropagation());

  let sent = REST;      // what the field held at the last keys sent from it
  let composing = false;

  function touchDevice() {
    return navigator.maxTouchPoints > 0 || matchMedia("(any-pointer: coarse)").matches;
  }
  function rest() {
    field.value = REST;
    field.setSelectionRange(REST.length, REST.length);
    sent = REST;
  }
  // The keys that turn what was sent into what the field holds now: a
  // Backspace for each character gone from the end, then the new ones.
  function sendChanges() {
    const before = Array.from(sent), now = Array.from(field.value);
    let same = 0;
    while (same < before.length && same < now.length && before[same] === now[same]) ++same;
    for (let i = same; i < before.length; ++i) key(BACKSPACE, 0);
    for (const c of now.slice(same)) {
      if (c === "\n" || c === "\r") key(ENTER, 0);
      else key(0, c.codePointAt(0));
    }
    sent = field.value;
    if (!composing) rest();
  }

  keyboard.addEventListener("click", () => {
    rest();
    field.focus({ preventScroll: true });
  });
  escape.addEventListener("click", () => key(ESCAPE, 0));
  // A hardware key (or an on-screen one that says which it is) goes as on
  // the canvas; the rest arrive as edits of the field.
  field.addEventListener("keydown", (e) => {
    if (e.isComposing || e.keyCode === 229 || e.key === "Unidentified" || e.key === "Process") return;
    keyDown(e);
    if (e.key === "Enter") e.preventDefault();
  });
  field.addEventListener("compositionstart", () => { composing = true; });
  field.addEventListener("compositionend", () => { composing = false; sendChanges(); });
  field.addEventListener("input", (e) => {
    if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph") key(ENTER, 0);
    sendChanges();
  });

  page.keysWanted = (wanted) => {
    if (wanted && touchDevice()) {
      panel.hidden = false;
      // Straight after the tap that opened the prompt a browser may bring
      // the keyboard up by itself; the button is there where it does not.
      if (navigator.userActivation && navigator.userActivation.isActive && document.activeElement !== field) {
        rest();
        field.focus({ preventScroll: true });
      }
      return;
    }
    panel.hidden = true;
    if (document.activeElement === field) canvas.focus({ preventScroll: true });
    composing = false;
    rest();
  };
}
