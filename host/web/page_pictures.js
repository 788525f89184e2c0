// PNG pictures on the page, by the converter's rules, which the program
// holds (page_pictures.cpp): the browser decodes an imported PNG, the rules
// make it an icon file, and an icon file exported as a PNG is drawn by the
// rules in square blocks and encoded by the browser.
"use strict";

window.PixloomPictures = (function() {
  const WIDTH = 40, HEIGHT = 35;
  const HEAD = 8;  // the PNG signature's bytes

  function text(pointer) { return UTF8ToString(pointer); }

  // Copies bytes into the program's memory for the time of use(pointer).
  function withBytes(bytes, use) {
    const pointer = Module._malloc(Math.max(bytes.length, 1));
    try {
      HEAPU8.set(bytes, pointer);
      return use(pointer);
    } finally {
      Module._free(pointer);
    }
  }

  // Whether a chosen file is a picture: a name ending in .png, or a PNG's
  // first bytes.
  async function isPicture(file) {
    const head = new Uint8Array(await file.slice(0, HEAD).arrayBuffer());
    const name = allocateUTF8(file.name);
    try {
      return withBytes(head, (pointer) => Module._pixloom_is_picture(name, pointer, head.length) !== 0);
    } finally {
      Module._free(name);
    }
  }

  // The icon file's bytes made of a PNG file, or the reason it makes none,
  // as the converter words it.
  async function iconOf(file) {
    const head = new Uint8Array(await file.slice(0, HEAD).arrayBuffer());
    const problem = withBytes(head, (pointer) => text(Module._pixloom_picture_head(pointer, head.length)));
    if (problem !== "") return { reason: problem };
    let bitmap;
    try {
      // The samples as they are in the file: no colour management (a gAMA
      // or an ICC profile changes no colour), no premultiplied alpha.
      bitmap = await createImageBitmap(file, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    } catch (error) {
      return { reason: "bad PNG data: the browser cannot decode it" };
    }
    const width = bitmap.width, height = bitmap.height;
    const refused = text(Module._pixloom_picture_size(width, height));
    if (refused !== "") {
      bitmap.close();
      return { reason: refused };
    }
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    // A row of cells at a time, so that the program holds one band of even
    // the largest picture.
    const band = height / HEIGHT;
    for (let top = 0; top < height; top += band) {
      const rows = context.getImageData(0, top, width, band, { colorSpace: "srgb" }).data;
      const reason = withBytes(rows, (pointer) => text(Module._pixloom_picture_rows(pointer, top, band)));
      if (reason !== "") return { reason: reason };
    }
    return { bytes: HEAPU8.slice(Module._pixloom_picture_icon(), Module._pixloom_picture_icon() + WIDTH * HEIGHT) };
  }

  // A PNG of an icon file's bytes, each cell a scale x scale square, or
  // the reason the bytes are no icon.
  async function pngOf(bytes, scale) {
    const reason = withBytes(bytes, (pointer) => text(Module._pixloom_picture_of_icon(pointer, bytes.length)));
    if (reason !== "") return { reason: reason };
    const width = WIDTH * scale, height = HEIGHT * scale;
    const image = new ImageData(width, height);
    const pointer = Module._malloc(width * height * 4);
    try {
      Module._pixloom_picture_pixels(scale, pointer);
      image.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
    } finally {
      Module._free(pointer);
    }
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").putImageData(image, 0, 0);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    return blob === null ? { reason: "the browser cannot encode the PNG" } : { blob: blob };
  }

  // The name an imported picture is offered under: its own, an icon file's.
  const iconName = (name) => name.replace(/\.[^./\\]*$/, "") + ".ico";
  // An exported picture's: the icon file's, a PNG's.
  const pngName = (name) => name.replace(/\.[^.]*$/, "") + ".png";

  return { isPicture, iconOf, pngOf, iconName, pngName };
})();
