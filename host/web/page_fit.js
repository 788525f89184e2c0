// Where the screen goes on the page, and where the page's own lines go.
//
// Crisp (the default with a mouse): the screen at the largest whole number
// of device pixels per screen pixel that the window holds, and the title and
// the controls where that leaves room: above the screen when there is
// height to spare, beside it when there is width, else in a bar that folds
// away over the top of the screen.
// Fit (the default on a touch screen): the page's lines above, and the
// screen as large as the space under them allows.
// The choice is the user's and is remembered.
"use strict";

// Sets the canvas's size and place now and whenever the window, the page's
// lines or the device-pixel ratio change; returns the function that does
// it, for a screen that changes size.
function pixloomFit(stage, canvas, page) {
  const body = document.body;
  const controls = document.getElementById("controls");
  const bar = document.getElementById("bar");
  const notice = document.getElementById("notice");
  const crispButton = document.getElementById("crisp");
  const foldButton = document.getElementById("fold");
  const unfold = document.getElementById("unfold");
  const KEPT = "pixloom.screen";
  // The narrowest column beside the screen that holds the title and the
  // buttons, one under another, and the widest worth giving them.
  const SIDE_LEAST = 112, SIDE_MOST = 320;
  // The fold-away bar's handle, at the top right corner.
  const HANDLE = 24;

  function kept() {
    try {
      return localStorage.getItem(KEPT);
    } catch (error) {  // storage refused (some private modes)
      return null;
    }
  }
  function keep(choice) {
    try {
      localStorage.setItem(KEPT, choice);
    } catch (error) {
      // Then the choice lasts as long as the page.
    }
  }
  const finePointer = matchMedia("(pointer: fine)");
  let choice = kept();
  const wantsCrisp = () => (choice === "crisp" || choice === "fit" ? choice === "crisp" : finePointer.matches);

  // A device-pixel offset that a CSS position reaches exactly: a browser
  // places boxes in 64ths of a CSS pixel, so at a ratio of 1.25 only every
  // fifth device pixel is one, at a ratio of 3 every third, at 1.1 every
  // eleventh (the ratio itself is a float: 1.100000023841858). Of those
  // within least..most, the one nearest to wanted; without one, wanted.
  function exact(wanted, least, most, ratio) {
    const reached = (d) => Math.abs(Math.round(d / ratio * 64) - d / ratio * 64) < 1e-3;
    for (let step = 0; step <= 64; ++step) {
      for (const d of [wanted + step, wanted - step]) {
        if (d >= least && d <= most && reached(d)) return d;
      }
    }
    return wanted;
  }

  // The canvas's size and offset in the stage, in device pixels, as a
  // transform of a box of one CSS pixel to the screen pixel: a transform's
  // factor is kept exactly, a width in CSS pixels only to 64ths of one,
  // which at a ratio of 3 loses a device pixel.
  function place(width, height, left, top, ratio) {
    canvas.style.width = page.width + "px";
    canvas.style.height = page.height + "px";
    canvas.style.transform = "scale(" + width / page.width / ratio + "," + height / page.height / ratio + ")";
    canvas.style.left = left / ratio + "px";
    canvas.style.top = top / ratio + "px";
  }

  // The stage's box, in device pixels that CSS positions reach exactly.
  function setStage(left, top, right, bottom, ratio) {
    stage.style.left = left / ratio + "px";
    stage.style.top = top / ratio + "px";
    stage.style.width = (right - left) / ratio + "px";
    stage.style.height = (bottom - top) / ratio + "px";
  }

  function fitLayout(ratio) {
    body.className = "fit";
    stage.removeAttribute("style");
    controls.style.width = "";
    // The canvas's offset in the stage, in device pixels, for one of about
    // spare device pixels: the stage's corner may lie between device pixels,
    // so the canvas's goes on the next one. Where a device pixel is not a
    // whole number of 64ths (a ratio of 3), only whole CSS pixels are
    // exact, so the offset is rounded to one.
    function onDevicePixel(origin, spare) {
      let offset = Math.ceil(origin + spare - 1e-6) - origin;
      if (Number.isInteger(ratio) && 64 % ratio !== 0) offset = Math.round(offset / ratio) * ratio;
      return offset;
    }
    const box = stage.getBoundingClientRect();
    const deviceWidth = Math.floor(box.width * ratio);
    const deviceHeight = Math.floor(box.height * ratio);
    const fits = Math.min(deviceWidth / page.width, deviceHeight / page.height);
    // A whole number of device pixels per screen pixel draws every screen
    // pixel alike; where that leaves more than a quarter of the space unused
    // (a phone), the largest scale that fits, sampled nearest-neighbour, so
    // that neighbouring blocks differ by one device pixel at most.
    const whole = Math.floor(fits);
    const scale = whole >= 1 && whole >= 0.75 * fits ? whole : fits;
    const width = Math.min(deviceWidth, Math.round(page.width * scale));
    const height = Math.min(deviceHeight, Math.round(page.height * scale));
    page.scale = scale;
    // Centred; on a phone at the top, where the prompt's row stays in view
    // when the on-screen keyboard takes the lower part of the window.
    const left = onDevicePixel(box.left * ratio, Math.max(0, Math.floor((deviceWidth - width) / 2)));
    const top = onDevicePixel(box.top * ratio, scale === whole ? Math.max(0, Math.floor((deviceHeight - height) / 2)) : 0);
    place(width, height, left, top, ratio);
  }

  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const viewWidth = Math.floor(document.documentElement.clientWidth * ratio);
    const viewHeight = Math.floor(document.documentElement.clientHeight * ratio);
    const scale = Math.floor(Math.min(viewWidth / page.width, viewHeight / page.height));
    const crisp = wantsCrisp();
    crispButton.setAttribute("aria-pressed", String(crisp));
    if (!crisp || scale < 1) {
      fitLayout(ratio);
      return;
    }
    page.scale = scale;
    const width = page.width * scale, height = page.height * scale;
    // Above the screen: the title, the buttons and any notice, in a line
    // across; the help and the drive's panels open over the screen.
    body.className = "crisp top";
    controls.style.width = "";
    const above = Math.ceil(Math.max(bar.getBoundingClientRect().bottom,
                                     notice.hidden ? 0 : notice.getBoundingClientRect().bottom) * ratio);
    let stageBox;
    if (above <= viewHeight - height) {
      const top = exact(above, above, viewHeight - height, ratio);
      stageBox = [0, top, viewWidth, viewHeight];
    } else if (viewWidth - width >= SIDE_LEAST * ratio) {
      // Beside it, on the left: everything in a column of its own.
      body.className = "crisp side";
      const column = exact(Math.min(viewWidth - width, Math.round(SIDE_MOST * ratio)), Math.ceil(SIDE_LEAST * ratio),
                           viewWidth - width, ratio);
      controls.style.width = column / ratio + "px";
      stageBox = [column, 0, viewWidth, viewHeight];
    } else {
      // Over it, folded away behind a handle in the top right corner.
      body.className = "crisp folded" + (folded ? "" : " unfolded");
      stageBox = [0, 0, viewWidth, viewHeight];
    }
    setStage(...stageBox, ratio);
    const spareX = stageBox[2] - stageBox[0] - width, spareY = stageBox[3] - stageBox[1] - height;
    let left = Math.floor(spareX / 2), top = Math.floor(spareY / 2);
    if (body.classList.contains("folded")) {
      // The handle over the letterbox where there is room for it.
      const handle = Math.ceil(HANDLE * ratio);
      if (spareX >= handle) left = Math.min(left, spareX - handle);
      else if (spareY >= handle) top = spareY;
    }
    place(width, height, exact(left, 0, spareX, ratio), exact(top, 0, spareY, ratio), ratio);
  }

  // The fold-away bar starts folded, and folds again from its own button.
  let folded = true;
  function setFolded(fold) {
    folded = fold;
    layout();
    if (!fold) foldButton.focus({ preventScroll: true });
    else canvas.focus({ preventScroll: true });
  }
  unfold.addEventListener("click", () => setFolded(false));
  // A notice (the browser keeps no files) is not kept behind the handle.
  new MutationObserver(() => {
    if (notice.hidden || !folded) return;
    folded = false;
    layout();
  }).observe(notice, { attributes: true, attributeFilter: ["hidden"] });
  foldButton.addEventListener("click", () => setFolded(true));
  crispButton.addEventListener("click", () => {
    choice = wantsCrisp() ? "fit" : "crisp";
    keep(choice);
    layout();
  });
  finePointer.addEventListener("change", layout);

  const resized = new ResizeObserver(layout);
  resized.observe(stage);
  resized.observe(controls);
  window.addEventListener("resize", layout);
  (function watchRatio() {
    const query = matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    query.addEventListener("change", () => { layout(); watchRatio(); }, { once: true });
  })();
  layout();
  return layout;
}
