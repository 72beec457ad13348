// The site's service worker (registered by web/loader.js and web/offline.js): keeps the site's
// files so that the page loads and runs offline after one visit, and takes a new version when
// the site changes.
//
// The build writes the site's version, a digest of its files, and their names in below
// (web/make_site.py): the page, the program, the lessons, the one-file page, the source
// archive, the manifest and the icon. A change of any of them is a change of this file.
//
// The first visit fetches each file once: the page's loader waits for this worker before it
// loads the program, so that the program's files come through it and are kept as they arrive;
// the page then asks for the rest ("keep"), and the page itself is taken from the browser's
// own cache, where its load has just put it. A new version, in a browser that already keeps
// an older one, fetches its files into a cache of its own before it takes over (at once) and
// drops the old cache. A page already open keeps running what it loaded (a run is never cut
// short); the next load shows the new version.
//
// Every request of the site is answered from the cache first; one not yet there goes to the
// network and is kept when it arrives. Any address of the page itself (with a query or none)
// is the page.
"use strict";

const kVersion = "@FOURSTROKE_SITE_VERSION@";
const kFiles = @FOURSTROKE_SITE_FILES@;
const kCachePrefix = "fourstroke-";
const kCache = kCachePrefix + kVersion;

async function olderCaches() {
  return (await caches.keys()).filter((name) => name.startsWith(kCachePrefix) && name !== kCache);
}

// The files not kept yet; `fresh`: past the browser's own cache (a new version's files, not
// older copies).
async function keep(fresh) {
  const cache = await caches.open(kCache);
  for (const file of kFiles) {
    if (await cache.match(file)) continue;
    const page = file === "./";
    await cache.add(new Request(file, {cache: fresh || !page ? "reload" : "force-cache"}));
  }
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    // A new version of a site already kept: its files first, so that it works offline at once.
    if ((await olderCaches()).length) await keep(true);
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await olderCaches()) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("message", (event) => {
  if (event.data === "keep") event.waitUntil(keep(false).catch(() => {}));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const navigation = request.mode === "navigate";
    const path = new URL(request.url).pathname;
    const scope = new URL(self.registration.scope).pathname;
    const isPage = navigation && (path === scope || path === scope + "index.html");
    const cached = await cache.match(isPage ? "./" : request, {ignoreSearch: navigation});
    if (cached) return cached;
    const response = await fetch(request);
    if (response.ok) await cache.put(isPage ? "./" : request, response.clone());
    return response;
  })());
});
