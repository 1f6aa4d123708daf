'use strict';
// The user centre: the user's trainings with their projects and courses.

const COURSE_STATES = ['未开始', '学习中', '已完成'];

function indexView(view) {
  view.innerHTML = '<h2>我的培训</h2><div id="trainings" class="loading">正在加载…</div>';
  const trainingsBox = document.getElementById('trainings');
  loadUser()
    .then((user) => listTrainings(user).then((trainings) => {
      trainingsBox.className = '';
      trainingsBox.textContent = trainings.length ? '' : '暂无培训';
      return Promise.all(trainings.map((training) => showTraining(trainingsBox, user, training)));
    }))
    .catch((error) => showFailure(trainingsBox, error));
  return {};
}

function showTraining(trainingsBox, user, training) {
  const section = make('section', 'training');
  section.append(make('h3', '', training.trainingName));
  const body = make('div', 'loading', '正在加载课程…');
  section.append(body);
  trainingsBox.append(section);
  return apiGet('/student/listStudentProjCourseInfoAndStatus?userId=' + user.userId +
                '&trainingId=' + training.trainingId + '&pageNum=1&pageSize=50')
    .then((answer) => {
      body.className = '';
      body.textContent = '';
      for (const project of answer.data.list) body.append(projectBox(user, training, project));
    });
}

function projectBox(user, training, project) {
  const box = make('div', 'project');
  const title = make('div', 'project-title');
  title.append(link(project.projectName, pageHref('/usercenter/projectDtail?projectId=' + project.id +
                                                  '&trainingId=' + training.trainingId)),
               make('span', 'project-hours', '学时：' + project.totalHour));
  box.append(title);
  const table = make('table', 'course-table');
  const head = table.insertRow();
  for (const text of ['课程名称', '学习状态', '学习进度', '练习得分', '操作']) head.append(make('th', '', text));
  for (const course of project.courseList) {
    const state = course.qlrCourseState;
    const row = table.insertRow();
    row.insertCell().textContent = course.name;
    row.insertCell().textContent = COURSE_STATES[state.courseState] || '';
    row.insertCell().textContent = state.studyPercent + '%';
    row.insertCell().textContent = state.practiseScore || '-';
    row.insertCell().append(link('去学习', videoPageAddress(user.userId, training.trainingId,
                                                          project.id, course.id, false)));
  }
  box.append(table);
  return box;
}
