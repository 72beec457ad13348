// The site's service worker (registered by web/offline.js): keeps the site's files so that the
// page loads and runs offline after one visit, and takes a new version when the site changes.
//
// The build writes the site's version, a digest of its files, and their names in below
// (web/make_site.py), so that a change of any file of the site is a change of this file. The
// browser then installs the new worker, which fetches the new files into a cache of its own,
// takes over at once and drops the old cache. A page already open keeps running what it loaded
// (a run is never cut short); the next load shows the new version.
//
// Every request of the site is answered from the cache first; one not yet there (the source
// archive, the one-file page) goes to the network and is kept when it arrives. Any address of
// the page itself (with a query or none) is the page.
"use strict";

const kVersion = "@FOURSTROKE_SITE_VERSION@";
const kFiles = ["@FOURSTROKE_SITE_FILES@"];
// The worker's own scope, as its type (a service worker's) is known to the type check.
const worker = /** @type {ServiceWorkerGlobalScope} */ (/** @type {unknown} */ (self));
const kCachePrefix = "fourstroke-";
const kCache = kCachePrefix + kVersion;

worker.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // Past the browser's own cache: the files of this version, not older copies.
    await cache.addAll(kFiles.map((file) => new Request(file, {cache: "reload"})));
    await worker.skipWaiting();
  })());
});

worker.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kCachePrefix) && name !== kCache) await caches.delete(name);
    }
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
    if (response.ok) await cache.put(request, response.clone());
    return response;
  })());
});
