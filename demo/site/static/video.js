'use strict';
// The course video page: the player, the progress line against the course's target, the
// watching reports to the server and the study reminders that pop up while playing.

const ids = {
  user: queryParam('uId'),
  training: queryParam('tId'),
  project: queryParam('pId'),
  course: queryParam('cId'),
};
const showProgressLine = queryParam('enableProgressShow') === '1';
const video = document.getElementById('video');
const playButton = document.querySelector('.plyr__controls button');
const progressLine = document.getElementById('dabiao');
const uuid = makeUuid();
// Seconds of playback after which the study reminder shows up, if the course has one.
const REMIND_AFTER_SECONDS = 1.5;
const REMIND_AGAIN_SECONDS = 3;
// What the progress line reads until the page's progress data has arrived, where the platform
// shows it that early.
const LINE_TEMPLATE = '达标要求：--%  当前进度：--%';
// 0: watching is reported every second and at each pause and end. Otherwise only a heartbeat
// every so many seconds reports it, so what was played after the last one is lost on leaving.
const HEARTBEAT_SECONDS = conventions.heartbeatSeconds;

let course = null;
let unreportedSeconds = 0;
let playedOnPage = 0;
let lastMediaTime = null;  // null: no playback to count since the last stop or seek
let lastWallTime = 0;
let popup = null;
let remindAt = REMIND_AFTER_SECONDS;
let progressArrived = false;  // until then reports do not touch the line

function makeUuid() {
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const r = (Math.random() * 16) | 0;
    return (c === 'x' ? r : (r & 3) | 8).toString(16);
  });
}

function showPlayState() {
  const playing = !video.paused && !video.ended;
  playButton.setAttribute('aria-label', playing ? 'Pause' : 'Play');
  playButton.classList.toggle('plyr__control--pressed', playing);
}

function showTime() {
  const clock = (s) => {
    const whole = Math.floor(s || 0);
    return String(Math.floor(whole / 60)).padStart(2, '0') + ':' + String(whole % 60).padStart(2, '0');
  };
  document.getElementById('time').textContent = clock(video.currentTime) + ' / ' + clock(video.duration);
  const share = video.duration ? (100 * video.currentTime) / video.duration : 0;
  document.getElementById('progress-fill').style.width = share + '%';
}

function showLine(text) {
  if (!showProgressLine) return;
  progressLine.hidden = false;
  progressLine.textContent = text;
}

function showProgress(percent) {
  showLine('达标要求：' + course.targetPercent + '%  当前进度：' + percent + '%');
}

function showNotice(text) {
  const notice = document.getElementById('notice');
  notice.hidden = false;
  notice.textContent = text;
}

// Only time the media really advanced counts, and never more than the clock: seeking ahead or a
// faster playback rate earns nothing.
function countPlayback() {
  const now = performance.now();
  if (lastMediaTime !== null && !video.seeking) {
    const advanced = video.currentTime - lastMediaTime;
    const elapsed = (now - lastWallTime) / 1000;
    if (advanced > 0) {
      const seconds = Math.min(advanced, elapsed);
      unreportedSeconds += seconds;
      playedOnPage += seconds;
    }
  }
  lastMediaTime = video.currentTime;
  lastWallTime = now;
}

function report() {
  if (!course || unreportedSeconds <= 0) return;
  const seconds = unreportedSeconds;
  unreportedSeconds = 0;
  apiPost('/api/demo/watch', {
    userId: ids.user, trainingId: ids.training, projectId: ids.project, courseId: ids.course,
    uuid: uuid, seconds: seconds,
  }).then((answer) => {
    if (progressArrived && succeeded(answer)) showProgress(answer.data.studyPercent);
  });
}

function openPopup(node) {
  popup = node;
  video.pause();
  document.body.append(node);
}

function closePopup(resume) {
  popup.remove();
  popup = null;
  if (resume) video.play().catch(showPlayState);
}

function popupFrom(html) {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  return holder.firstElementChild;
}

function showMessageBox() {
  const box = popupFrom(
    '<div class="el-message-box__wrapper"><div class="el-message-box">' +
    '<div class="el-message-box__header"><span class="el-message-box__title">提示</span></div>' +
    '<div class="el-message-box__content"><p>您正在学习本课程，是否继续观看？</p></div>' +
    '<div class="el-message-box__btns">' +
    '<button type="button" class="el-button el-button--default"><span>取消</span></button>' +
    '<button type="button" class="el-button el-button--primary"><span>确认</span></button>' +
    '</div></div></div>');
  const [cancel, confirm] = box.querySelectorAll('.el-message-box__btns button');
  cancel.addEventListener('click', () => closePopup(false));
  confirm.addEventListener('click', () => closePopup(true));
  openPopup(box);
}

function showStudyDialog() {
  const dialog = popupFrom(
    '<div class="el-dialog__wrapper"><div class="el-dialog">' +
    '<div class="el-dialog__header"><span class="el-dialog__title">学习提醒</span></div>' +
    '<div class="el-dialog__body">请认真观看课程视频，学习进度达到要求后方可参加课后练习。</div>' +
    '<div class="el-dialog__footer"><div class="dialog-footer">' +
    '<button type="button" class="el-button"><span>继续学习</span></button>' +
    '<button type="button" class="el-button el-button--primary"><span>我知道了</span></button>' +
    '</div></div></div></div>');
  const [later, understood] = dialog.querySelectorAll('.dialog-footer button');
  // Until the reminder is acknowledged it comes back.
  later.addEventListener('click', () => {
    remindAt = playedOnPage + REMIND_AGAIN_SECONDS;
    closePopup(true);
  });
  understood.addEventListener('click', () => {
    remindAt = null;
    closePopup(true);
  });
  openPopup(dialog);
}

function remindIfDue() {
  if (popup || remindAt === null || playedOnPage < remindAt || !course.studyReminder) return;
  remindAt = null;
  if (course.studyReminder === 'messageBox') showMessageBox();
  else showStudyDialog();
}

playButton.addEventListener('click', () => {
  if (!course || popup) return;  // a pop-up covers the player
  if (video.paused || video.ended) video.play().catch(showPlayState);
  else video.pause();
});
video.addEventListener('play', () => {
  if (popup) {
    video.pause();
    return;
  }
  lastMediaTime = null;
  showPlayState();
});
video.addEventListener('playing', () => {
  lastMediaTime = video.currentTime;
  lastWallTime = performance.now();
});
video.addEventListener('timeupdate', () => {
  showTime();
  if (video.paused) return;
  countPlayback();
  remindIfDue();
});
video.addEventListener('seeking', () => {
  lastMediaTime = null;
});
video.addEventListener('pause', () => {
  if (lastMediaTime !== null) countPlayback();
  lastMediaTime = null;
  showPlayState();
  if (!HEARTBEAT_SECONDS) report();
});
video.addEventListener('ended', () => {
  showPlayState();
  if (!HEARTBEAT_SECONDS) report();
});
setInterval(report, 1000 * (HEARTBEAT_SECONDS || 1));

if (conventions.lineTemplate) showLine(LINE_TEMPLATE);
// Some platforms put a short intro clip above the course player; this one's source is gone, so
// it fails with a media error as soon as it tries to load.
if (conventions.introClip) {
  const clip = make('video', 'intro-clip');
  clip.muted = true;
  clip.autoplay = true;
  clip.preload = 'auto';
  clip.src = '/media/intro-clip.mp4';
  document.getElementById('player-box').before(clip);
}

loadUser()
  .then(() => apiGet('/api/study/courseware/getCourseWareByCourse?courseId=' + encodeURIComponent(ids.course) +
                     '&trainingId=' + encodeURIComponent(ids.training) +
                     '&projectId=' + encodeURIComponent(ids.project)))
  .then((answer) => {
    if (!succeeded(answer) || !answer.data) {
      document.getElementById('player-box').remove();
      showNotice(answer.msg || '课程不存在或已下架');
      return undefined;
    }
    course = answer.data;
    document.getElementById('course-name').textContent = course.courseName;
    document.getElementById('caption').textContent = course.courseName;
    video.src = course.videoUrl;
    return apiGet('/video/getUserCoursePercent?userId=' + encodeURIComponent(ids.user) +
                  '&courseId=' + encodeURIComponent(ids.course) +
                  '&trainingId=' + encodeURIComponent(ids.training) + '&uuid=' + uuid)
      .then((progress) => {
        progressArrived = true;
        if (succeeded(progress)) showProgress(progress.data.studyPercent);
      });
  })
  .catch((error) => showNotice('加载失败：' + error.message));
