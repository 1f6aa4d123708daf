'use strict';
// Helpers shared by the pages: calls to the platform's APIs, the signed-in user, small DOM bits.

// As a single-page site every page is a hash route of one document: "#/videoPlayer?uId=...".
const singlePage = conventions.singlePageLingerMs !== null;
// The query of the page shown; the single-page router sets it on each route change.
let pageQuery = new URLSearchParams(location.search);

// The address of a site page (a path from the site's root, with its query).
function pageHref(path) {
  return singlePage ? '#' + path : path;
}

// Every signed-in page carries the same header; it is drawn here instead of in each page.
document.body.insertAdjacentHTML(
    'afterbegin',
    '<header class="site-header">' +
        '<a class="site-logo" href="' + pageHref('/usercenter/index') + '">继续教育学习平台</a>' +
        '<nav><a href="' + pageHref('/usercenter/index') + '">个人中心</a>' +
        '<span class="user-name" id="user-name"></span></nav>' +
        '</header>');

function request(method, url, body) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open(method, url);
    if (body !== undefined) xhr.setRequestHeader('Content-Type', 'application/json');
    xhr.onload = () => {
      let answer;
      try {
        answer = JSON.parse(xhr.responseText);
      } catch (e) {
        reject(new Error('服务器返回了无法识别的数据'));
        return;
      }
      if (answer.code === 401) {
        goSignIn();
        return;
      }
      resolve(answer);
    };
    xhr.onerror = () => reject(new Error('网络错误'));
    xhr.send(body === undefined ? null : JSON.stringify(body));
  });
}

function apiGet(url) {
  return request('GET', url);
}

function apiPost(url, body) {
  return request('POST', url, body);
}

function goSignIn() {
  if (singlePage) {
    const route = location.hash.replace(/^#\/?/, '');
    if (!route.startsWith(conventions.signInPath.slice(1)))
      location.hash = '#' + conventions.signInPath + '?next=' + encodeURIComponent(route);
    return;
  }
  location.href = conventions.signInPath + '?next=' +
                  encodeURIComponent(location.pathname.slice(1) + location.search);
}

// Tells the platform which page a route shows: a single-page site serves no document per page.
function reportPageShown(page, courseId) {
  if (singlePage)
    navigator.sendBeacon('/api/demo/pageShown', JSON.stringify({page: page, courseId: courseId}));
}

// Whether an API answer reports success: platforms differ in their success code, and some send
// none at all (conventions.successCode is null then); error answers always carry a code.
function succeeded(answer) {
  return conventions.successCode === null ? !('code' in answer)
                                          : answer.code === conventions.successCode;
}

function queryParam(name) {
  return pageQuery.get(name) || '';
}

function make(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function link(text, href) {
  const node = make('a', '', text);
  node.href = href;
  return node;
}

function loadUser() {
  return apiGet('/user/getUserInfo').then((answer) => {
    const user = answer.data;
    document.getElementById('user-name').textContent = user.userName;
    return user;
  });
}

function listTrainings(user) {
  return apiGet('/student/listStudentTrainingApp?userId=' + user.userId + '&pageNum=1&pageSize=10')
    .then((answer) => (answer.data && answer.data.list) || []);
}

function showFailure(box, error) {
  box.className = 'failure';
  box.textContent = '加载失败：' + error.message;
}

// The video page of a course; the user centre and a project's own page open it differently.
function videoPageAddress(userId, trainingId, projectId, courseId, fromProjectPage) {
  const mode = fromProjectPage ? '&enableStudyOnTheSameTime=0&isJiJiao=1'
                               : '&enableStudyOnTheSameTime=1&isJiJiao=0';
  return pageHref('/videoPlayer?uId=' + userId + '&tId=' + trainingId + '&pId=' + projectId +
         '&cId=' + courseId + '&showAds=0' + mode +
         '&isPractiseScore=no&practiseSize=5&uuid=&enableProgressShow=1');
}
