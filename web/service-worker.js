// The site's service worker (registered by web/offline.js): keeps the site's
// files so that the page loads and runs offline after one visit, and takes a new version when
// the site changes.
//
// The build writes the site's version, a digest of its files, and their names in below
// (web/make_site.py): the page, the program, the lessons, the one-file page, the source
// archive, the manifest and the icon. A change of any of them is a change of this file.
//
// The first visit fetches each file once: the files the page has just loaded are copied from
// the browser's own cache, where that load has put them, and only the others (the one-file
// page, the source archive, ...) come from the network. A new version, in a browser that
// already keeps an older one, fetches its files past the browser's cache into a cache of its
// own. Either way the worker takes over at once and drops the older cache. A page already
// open keeps running what it loaded (a run is never cut short); the next load shows the new
// version.
//
// Every request of the site is answered from the cache first; one not yet there goes to the
// network and is kept when it arrives. Any address of the page itself (with a query or none)
// is the page.
"use strict";

const kVersion = "@FOURSTROKE_SITE_VERSION@";
const kFiles = ["@FOURSTROKE_SITE_FILES@"];
// The worker's own scope, as its type (a service worker's) is known to the type check.
const worker = /** @type {ServiceWorkerGlobalScope} */ (/** @type {unknown} */ (self));
const kCachePrefix = "fourstroke-";
const kCache = kCachePrefix + kVersion;

async function olderCaches() {
  return (await caches.keys()).filter((name) => name.startsWith(kCachePrefix) && name !== kCache);
}

worker.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const update = (await olderCaches()).length > 0;
    const cache = await caches.open(kCache);
    await cache.addAll(kFiles.map((file) => new Request(file, {cache: update ? "reload" : "force-cache"})));
    await worker.skipWaiting();
  })());
});

worker.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await olderCaches()) await caches.delete(name);
    await worker.clients.claim();
  })());
});

worker.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== worker.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const navigation = request.mode === "navigate";
    const path = new URL(request.url).pathname;
    const scope = new URL(worker.registration.scope).pathname;
    const isPage = navigation && (path === scope || path === scope + "index.html");
    const cached = await cache.match(isPage ? "./" : request, {ignoreSearch: navigation});
    if (cached) return cached;
    const response = await fetch(request);
    if (response.ok) await cache.put(isPage ? "./" : request, response.clone());
    return response;
  })());
});
