"use strict";
// The page's service worker: keeps the site's files so that the page starts
// and works with the server gone. Each build has a cache of its own, named
// after a hash of its files, filled whole when the worker is installed; a
// new build's worker replaces the old one and its cache. A file is fetched
// from the server while it answers, so a new build shows on the first visit
// after it is deployed, and taken from the cache when it does not.
const BUILD = "@PIXLOOM_BUILD@";
const CACHE = "pixloom-" + BUILD;
const FILES = [@PIXLOOM_FILES@];

self.addEventListener("install", (event) => {
  // Past the browser's own cache, which may still hold files of an older build.
  const fresh = FILES.map((file) => new Request(file, { cache: "no-cache" }));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(fresh)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("pixloom-") && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

async function answer(request) {
  try {
    // Checked with the server each time, not taken from the browser's cache.
    return await fetch(request.url, { cache: "no-cache", credentials: "same-origin" });
  } catch (offline) {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(request, { ignoreSearch: request.mode === "navigate" });
    if (kept !== undefined) return kept;
    throw offline;
  }
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(answer(request));
});
