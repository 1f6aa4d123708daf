'use strict';
// The course video page: the player, the progress line against the course's target, the
// watching reports to the server, the study reminders that pop up while playing and, where the
// platform asks for it, a security check that only a person passes.

// Seconds of playback after which the study reminder shows up, if the course has one.
const REMIND_AFTER_SECONDS = 1.5;
const REMIND_AGAIN_SECONDS = 3;
// What the progress line reads until the page's progress data has arrived, where the platform
// shows it that early.
const LINE_TEMPLATE = '达标要求：--%  当前进度：--%';
// 0: watching is reported every second and at each pause and end. Otherwise only a heartbeat
// every so many seconds reports it, so what was played after the last one is lost on leaving.
const HEARTBEAT_SECONDS = conventions.heartbeatSeconds;
// The player's markup as the player library draws it, in a container of its own inside the page's
// box (where the page's own overlays go); the library keeps only aria-pressed up to date, the page
// itself writes the button's aria-label.
const VIDEO_PAGE_HTML =
  '<h2 id="course-name">课程学习</h2>' +
  '<div class="player" id="player-box"><div class="plyr plyr--video">' +
  '<div class="player-screen"><video id="video" preload="auto" playsinline></video>' +
  '<div class="player-caption" id="caption">点击播放开始学习</div></div>' +
  '<div class="plyr__controls">' +
  '<button type="button" class="plyr__controls__item plyr__control plyr__control--play" ' +
  'data-plyr="play" aria-pressed="false" aria-label="Play">' +
  '<span class="icon-play">▶</span><span class="icon-pause">❚❚</span>' +
  '<span class="label--pressed plyr__sr-only">Pause</span>' +
  '<span class="label--not-pressed plyr__sr-only">Play</span></button>' +
  '<div class="plyr__progress"><div class="plyr__progress-fill" id="progress-fill"></div></div>' +
  '<span class="plyr__time" id="time">00:00 / 00:00</span>' +
  '</div></div></div>' +
  '<div class="video_dabiao" id="dabiao" hidden></div>' +
  '<div class="page-notice" id="notice" hidden></div>';

function makeUuid() {
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const r = (Math.random() * 16) | 0;
    return (c === 'x' ? r : (r & 3) | 8).toString(16);
  });
}

function popupFrom(html) {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  return holder.firstElementChild;
}

// Draws the page into view and opens the route's course. A route to another course reuses the
// page: the player and the line stay as they are until that course's data has arrived.
function videoView(view) {
  view.innerHTML = VIDEO_PAGE_HTML;
  const video = document.getElementById('video');
  const playButton = view.querySelector('.plyr__controls button');
  const progressLine = document.getElementById('dabiao');

  let ids = null;
  let showProgressLine = false;
  let uuid = '';
  let course = null;
  let unreportedSeconds = 0;
  let reporting = false;  // a report is on its way
  let playedOnPage = 0;
  let lastMediaTime = null;  // null: no playback to count since the last stop or seek
  let lastWallTime = 0;
  let popup = null;
  let remindAt = REMIND_AFTER_SECONDS;
  let progressArrived = false;  // until then reports do not touch the line, nor can it play
  let check = null;             // the open security check: {node, position, at, advanced}
  let checkPassed = false;
  let opening = 0;              // which opening of a course the answers belong to
  let playStarts = [];          // when the video started playing, not yet told to the platform

  function promptOpen() {
    return popup !== null || check !== null;
  }

  function showPlayState() {
    const playing = !video.paused && !video.ended;
    playButton.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    playButton.setAttribute('aria-pressed', String(playing));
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

  // Only time the media really advanced counts, and never more than the clock: seeking ahead or
  // a faster playback rate earns nothing.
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

  // The platform watches play events; they go out once a second, which a page that plays many
  // times a second does not turn into as many requests.
  function reportPlayStarts() {
    if (!ids || !playStarts.length) return;
    navigator.sendBeacon('/api/demo/playStarts',
                         JSON.stringify({courseId: ids.course, times: playStarts}));
    playStarts = [];
  }

  // One report at a time: what is played meanwhile goes with the next one.
  function report() {
    if (!course || unreportedSeconds <= 0 || reporting) return;
    const seconds = unreportedSeconds;
    const reportOpening = opening;
    unreportedSeconds = 0;
    reporting = true;
    apiPost('/api/demo/watch', {
      userId: ids.user, trainingId: ids.training, projectId: ids.project, courseId: ids.course,
      uuid: uuid, seconds: seconds,
    }).then((answer) => {
      if (reportOpening === opening && progressArrived && succeeded(answer))
        showProgress(answer.data.studyPercent);
    }).finally(() => {
      reporting = false;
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
    if (promptOpen() || remindAt === null || playedOnPage < remindAt || !course.studyReminder) return;
    remindAt = null;
    if (course.studyReminder === 'messageBox') showMessageBox();
    else showStudyDialog();
  }

  // A slider only a person drags; it covers the player, and the video stays paused after it.
  function showSecurityCheck() {
    const node = popupFrom(
      '<div class="verify-mask"><div class="verify-box">' +
      '<p class="verify-title">请完成安全验证</p>' +
      '<div class="verify-track"><button type="button" class="verify-handle">' +
      '向右拖动滑块完成验证</button></div></div></div>');
    check = {node: node, position: video.currentTime, at: performance.now(), advanced: 0};
    const checkedCourse = ids.course;
    node.querySelector('.verify-handle').addEventListener('click', () => {
      endSecurityCheck(true);
      checkPassed = true;
    });
    video.pause();
    document.getElementById('player-box').append(node);
    navigator.sendBeacon('/api/demo/personCheck',
                         JSON.stringify({courseId: checkedCourse, state: 'shown'}));
  }

  // Solved, or left open with the page: either way the platform hears how far the video moved.
  function endSecurityCheck(solved) {
    if (!check) return;
    followCheck();
    navigator.sendBeacon('/api/demo/personCheck', JSON.stringify(
      {courseId: ids.course, state: solved ? 'solved' : 'left', advancedSeconds: check.advanced}));
    check.node.remove();
    check = null;
  }

  // How far the video plays on while the check is open, whatever started it; a jump further
  // than the time that passed is a seek, not playback.
  function followCheck() {
    if (!check) return;
    const now = performance.now();
    const moved = video.currentTime - check.position;
    if (moved > 0) check.advanced += Math.min(moved, (now - check.at) / 1000);
    check.position = video.currentTime;
    check.at = now;
  }

  function checkIfDue() {
    if (check || checkPassed || course.personCheckAfter === null ||
        playedOnPage < course.personCheckAfter)
      return;
    showSecurityCheck();
  }

  playButton.addEventListener('click', () => {
    if (!progressArrived) return;
    // A real player plays whatever covers it; this page's own button refuses under a prompt.
    if (!conventions.realPlayer && promptOpen()) return;
    if (video.paused || video.ended) video.play().catch(showPlayState);
    else video.pause();
  });
  video.addEventListener('play', () => {
    if (ids) playStarts.push(Date.now());
    if (!conventions.realPlayer && promptOpen()) {
      video.pause();
      return;
    }
    lastMediaTime = null;
    showPlayState();
  });
  video.addEventListener('playing', () => {
    lastMediaTime = video.currentTime;
    lastWallTime = performance.now();
    // The guard of a page on a real player: playback has started, and it stops it again.
    if (conventions.realPlayer && promptOpen()) video.pause();
  });
  video.addEventListener('timeupdate', () => {
    showTime();
    followCheck();
    if (video.paused || !course) return;
    countPlayback();
    remindIfDue();
    checkIfDue();
  });
  video.addEventListener('seeking', () => {
    lastMediaTime = null;
  });
  video.addEventListener('seeked', () => {
    if (!check) return;
    check.position = video.currentTime;
    check.at = performance.now();
  });
  video.addEventListener('pause', () => {
    followCheck();
    if (lastMediaTime !== null) countPlayback();
    lastMediaTime = null;
    showPlayState();
    if (!HEARTBEAT_SECONDS) report();
  });
  video.addEventListener('ended', () => {
    showPlayState();
    if (!HEARTBEAT_SECONDS) report();
  });
  const heartbeat = setInterval(report, 1000 * (HEARTBEAT_SECONDS || 1));
  const playReports = setInterval(reportPlayStarts, 1000);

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

  function leaveCourse() {
    if (lastMediaTime !== null) countPlayback();
    if (!HEARTBEAT_SECONDS) report();
    if (popup) closePopup(false);
    endSecurityCheck(false);
    video.pause();
    reportPlayStarts();
    course = null;
    ids = null;
    lastMediaTime = null;
  }

  function openCourse() {
    const current = ++opening;
    ids = {
      user: queryParam('uId'),
      training: queryParam('tId'),
      project: queryParam('pId'),
      course: queryParam('cId'),
    };
    showProgressLine = queryParam('enableProgressShow') === '1';
    // A reused page keeps the last course's line until the new course's data replaces it.
    if (current === 1 && conventions.lineTemplate) showLine(LINE_TEMPLATE);
    uuid = makeUuid();
    unreportedSeconds = 0;
    playedOnPage = 0;
    popup = null;
    check = null;
    checkPassed = false;
    remindAt = REMIND_AFTER_SECONDS;
    progressArrived = false;
    reportPageShown('video', ids.course);
    loadUser()
      .then(() => apiGet('/api/study/courseware/getCourseWareByCourse?courseId=' + encodeURIComponent(ids.course) +
                         '&trainingId=' + encodeURIComponent(ids.training) +
                         '&projectId=' + encodeURIComponent(ids.project)))
      .then((answer) => {
        if (current !== opening) return undefined;
        if (!succeeded(answer) || !answer.data) {
          document.getElementById('player-box').remove();
          showNotice(answer.msg || '课程不存在或已下架');
          return undefined;
        }
        course = answer.data;
        document.getElementById('course-name').textContent = course.courseName;
        document.getElementById('caption').textContent = course.courseName;
        return apiGet('/video/getUserCoursePercent?userId=' + encodeURIComponent(ids.user) +
                      '&courseId=' + encodeURIComponent(ids.course) +
                      '&trainingId=' + encodeURIComponent(ids.training) + '&uuid=' + uuid)
          .then((progress) => {
            if (current !== opening) return;
            progressArrived = true;
            if (succeeded(progress)) showProgress(progress.data.studyPercent);
            // The player gets its source with the course's progress, as the page binds both.
            video.src = course.videoUrl;
          });
      })
      .catch((error) => showNotice('加载失败：' + error.message));
  }

  openCourse();
  window.addEventListener('pagehide', () => {
    endSecurityCheck(false);
    reportPlayStarts();
  });
  return {
    reuse() {
      leaveCourse();
      openCourse();
    },
    leave() {
      leaveCourse();
      clearInterval(heartbeat);
      clearInterval(playReports);
    },
  };
}
