'use strict';
// The sign-in form; it posts to the platform's sign-in address, which signs in and goes on to
// the page given as next.

function signInView(view, query) {
  view.innerHTML =
    '<div class="login-box"><h1>继续教育学习平台</h1>' +
    '<p class="login-hint">演示站点：输入任意用户名即可登录，密码可留空。</p>' +
    '<form method="post" id="sign-in"><input type="hidden" name="next" id="next">' +
    '<p><input type="text" name="name" id="name" placeholder="用户名" autofocus></p>' +
    '<p><input type="password" name="password" placeholder="密码"></p>' +
    '<p class="login-error" id="error" hidden>请输入用户名</p>' +
    '<p><button type="submit" class="el-button el-button--primary login-button">登 录</button></p>' +
    '</form></div>';
  document.getElementById('sign-in').action = conventions.signInPath;
  document.getElementById('next').value = query.get('next') || 'usercenter/index';
  document.getElementById('error').hidden = !query.has('error');
  return {};
}
