"use strict";
// The page's service worker: keeps the site's files so that the page starts
// and works with the server gone or not answering. A build is kept whole:
// its files go into a cache of their own, named after a hash of them, all
// at once or not at all. A visit to the page asks the server which build it
// serves now (build.json, a few bytes, never from a cache) and starts the
// page from that build's cache, filled first when the build is new; every
// file of that page then comes from that cache. When the server does not
// answer within WAIT_MS, or a new build cannot be fetched whole in that
// time, the page starts from the build kept last. So a new build shows at
// the first visit after it is published, and no page runs files of two
// builds.
const BUILD = "@PIXLOOM_BUILD@";
const FILES = [@PIXLOOM_FILES@];
const PREFIX = "pixloom-";
const WAIT_MS = 3000;

const pages = new Map();  // client id -> the cache its page started from
let dropWanted = null;    // a page started from this cache: the others go once it runs
let lastChosen = null;    // the cache of the build the server had at the last visit
const opened = new Map(); // cache name -> the cache, opened once

function open(name) {
  if (!opened.has(name)) opened.set(name, caches.open(name));
  return opened.get(name);
}

// The cache of a build, filled with its files unless it holds them
// already; rejects when a file cannot be fetched (the cache is left empty).
async function fill(name, files, signal) {
  const cache = await caches.open(name);
  opened.set(name, Promise.resolve(cache));
  if (await cache.match("./") !== undefined) return;  // filled before: a cache is filled whole
  // Past the browser's own cache, which may still hold files of an older
  // build, and not checked against it either: a file changed within the
  // second it was fetched looks unchanged by its date.
  await cache.addAll(files.map((file) => new Request(file, { cache: "reload", signal: signal })));
}

// The build kept last: the one the server had at the last visit, or this
// worker's own, if whole, else another whole one, else null.
async function keptBuild() {
  const rank = (name) => (name === lastChosen ? 2 : name === PREFIX + BUILD ? 1 : 0);
  const names = (await caches.keys()).filter((name) => name.startsWith(PREFIX));
  names.sort((a, b) => rank(b) - rank(a));
  for (const name of names) if (await (await open(name)).match("./") !== undefined) return name;
  return null;
}

// Drops the caches of other builds but those a page still open started from.
async function dropOthers(kept) {
  const live = new Set((await self.clients.matchAll({ includeUncontrolled: true })).map((client) => client.id));
  for (const id of pages.keys()) if (!live.has(id)) pages.delete(id);
  const used = new Set(pages.values());
  const names = await caches.keys();
  await Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== kept && !used.has(name))
    .map((name) => {
      opened.delete(name);
      return caches.delete(name);
    }));
}

// The build a page starting now runs: the server's, whole, or the one kept.
// last is the build chosen at the visit before and lastPage the promise of
// its page, asked for while the server is: the build is not filled again
// when that page is there, since a cache is filled whole.
async function chooseBuild(last, lastPage) {
  const limit = new AbortController();
  const timer = setTimeout(() => limit.abort(), WAIT_MS);
  try {
    const answer = await fetch("build.json", { cache: "no-store", signal: limit.signal });
    if (!answer.ok) throw new Error("build.json: " + answer.status);
    const served = await answer.json();
    const name = PREFIX + served.build;
    if (name !== last || (await lastPage) === undefined) await fill(name, served.files, limit.signal);
    lastChosen = name;
    return name;
  } catch (failure) {
    return keptBuild();
  } finally {
    clearTimeout(timer);
  }
}

// A file from the network, or from any cache when the network fails or does
// not answer within WAIT_MS.
async function fromNetwork(request) {
  const limit = new AbortController();
  const timer = setTimeout(() => limit.abort(), WAIT_MS);
  try {
    return await fetch(request.url, { cache: "no-cache", credentials: "same-origin", signal: limit.signal });
  } catch (failure) {
    const kept = await caches.match(request, { ignoreSearch: request.mode === "navigate" });
    if (kept !== undefined) return kept;
    throw failure;
  } finally {
    clearTimeout(timer);
  }
}

async function startPage(event) {
  // Most visits start the build of the visit before: its page is looked up
  // at once, beside the question to the server.
  const last = lastChosen;
  const lastPage = last === null ? Promise.resolve(undefined)
    : open(last).then((cache) => cache.match("./")).catch(() => undefined);
  const name = await chooseBuild(last, lastPage);
  if (name === null) return fromNetwork(event.request);
  pages.set(event.resultingClientId, name);
  dropWanted = name;
  let kept = name === last ? await lastPage : undefined;
  if (kept === undefined) kept = await (await open(name)).match("./");
  return kept !== undefined ? kept : fromNetwork(event.request);
}

async function answer(event) {
  // The page that asks has replaced the one before it: no page needs the
  // builds it alone ran.
  if (dropWanted !== null) {
    event.waitUntil(dropOthers(dropWanted));
    dropWanted = null;
  }
  let name = pages.get(event.clientId);
  // A page this worker did not start (the first visit, or started before the
  // browser stopped and restarted the worker): the build kept.
  if (name === undefined) name = await keptBuild();
  if (name !== null) {
    // The scripts' names carry their build, which the cache's do not.
    const kept = await (await open(name)).match(event.request, { ignoreSearch: true });
    if (kept !== undefined) return kept;
  }
  return fromNetwork(event.request);
}

self.addEventListener("install", (event) => {
  event.waitUntil(fill(PREFIX + BUILD, FILES));
});

// A new build's worker waits until no page of the old one is open (the old
// one starts new builds as this one does); the first takes charge of the
// page that installed it.
self.addEventListener("activate", (event) => {
  event.waitUntil(dropOthers(PREFIX + BUILD).then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope).pathname;
  const page = request.mode === "navigate" && (url.pathname === scope || url.pathname === scope + "index.html");
  event.respondWith(page ? startPage(event) : answer(event));
});
