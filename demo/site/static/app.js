'use strict';
// The site as a single-page app: one document, each page a hash route ("#/videoPlayer?..."). As
// with the router of such sites, the page shown stays a while after a route change before the
// next one renders, and a route that differs only in its query reuses the page where the page
// can take a new course.

const ROUTES = {
  '/usercenter/index': indexView,
  '/usercenter/projectDtail': projectView,
  '/videoPlayer': videoView,
  '/usercenter/practice': practiceView,
  [conventions.signInPath]: (view) => signInView(view, pageQuery),
};

let shown = null;  // {path, handle}
let routeTimer = 0;

function routeOfHash() {
  const text = location.hash.replace(/^#/, '');
  const mark = text.indexOf('?');
  const path = mark < 0 ? text : text.slice(0, mark);
  return {path: path === '' || path === '/' ? '/usercenter/index' : path,
          query: mark < 0 ? '' : text.slice(mark + 1)};
}

function render() {
  const route = routeOfHash();
  pageQuery = new URLSearchParams(route.query);
  if (shown && shown.path === route.path && shown.handle.reuse) {
    shown.handle.reuse();
    return;
  }
  if (shown && shown.handle.leave) shown.handle.leave();
  const view = document.getElementById('view');
  view.replaceChildren();
  const draw = ROUTES[route.path];
  if (draw) {
    shown = {path: route.path, handle: draw(view)};
  } else {
    shown = {path: route.path, handle: {}};
    view.textContent = '页面不存在';
  }
}

window.addEventListener('hashchange', () => {
  clearTimeout(routeTimer);
  routeTimer = setTimeout(render, conventions.singlePageLingerMs);
});
render();
