// Where the screen goes on the page: as large as the stage (the space the
// page's own lines leave) allows, centred, on whole device pixels.
"use strict";

// Sets the canvas's size and place in the stage now and whenever the stage
// or the device-pixel ratio changes; returns the function that does it, for
// a screen that changes size.
function pixloomFit(stage, canvas, page) {
  // The canvas's offset in the stage, in device pixels, for one of about
  // spare device pixels: the stage's corner may lie between device pixels,
  // so the canvas's goes on the next one. A browser places boxes in 64ths of
  // a CSS pixel; where a device pixel is not a whole number of those (a
  // ratio of 3), only whole CSS pixels are exact, so the offset is rounded
  // to one.
  function onDevicePixel(origin, spare, ratio) {
    let offset = Math.ceil(origin + spare - 1e-6) - origin;
    if (Number.isInteger(ratio) && 64 % ratio !== 0) offset = Math.round(offset / ratio) * ratio;
    return offset;
  }

  function layout() {
    const ratio = window.devicePixelRatio || 1;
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
    const left = onDevicePixel(box.left * ratio, Math.max(0, Math.floor((deviceWidth - width) / 2)), ratio);
    const top = onDevicePixel(box.top * ratio,
                              scale === whole ? Math.max(0, Math.floor((deviceHeight - height) / 2)) : 0, ratio);
    // The size as a transform of a box of one CSS pixel to the screen pixel:
    // a transform's factor is kept exactly, a width in CSS pixels only to
    // 64ths of one, which at a ratio of 3 loses a device pixel.
    canvas.style.width = page.width + "px";
    canvas.style.height = page.height + "px";
    canvas.style.transform = "scale(" + width / page.width / ratio + "," + height / page.height / ratio + ")";
    canvas.style.left = left / ratio + "px";
    canvas.style.top = top / ratio + "px";
  }
  new ResizeObserver(layout).observe(stage);
  (function watchRatio() {
    const query = matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    query.addEventListener("change", () => { layout(); watchRatio(); }, { once: true });
  })();
  layout();
  return layout;
}
