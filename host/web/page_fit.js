// Where the screen goes on the page: as large as the stage (the space the
// page's own lines leave) allows, centred, on whole device pixels.
"use strict";

// Sets the canvas's size and place in the stage now and whenever the stage
// or the device-pixel ratio changes; returns the function that does it, for
// a screen that changes size.
function pixloomFit(stage, canvas, page) {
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
    // when the on-screen keyboard takes the lower part of the window. The
    // stage's corner may lie between device pixels: the canvas's corner is
    // put on the next one.
    const originX = box.left * ratio, originY = box.top * ratio;
    const spareX = Math.max(0, Math.floor((deviceWidth - width) / 2));
    const spareY = scale === whole ? Math.max(0, Math.floor((deviceHeight - height) / 2)) : 0;
    const left = Math.ceil(originX + spareX - 1e-6) - originX;
    const top = Math.ceil(originY + spareY - 1e-6) - originY;
    canvas.style.width = width / ratio + "px";
    canvas.style.height = height / ratio + "px";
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
