'use strict';
// A project's detail page: its courses, each with its video page and practice.

function projectView(view) {
  view.innerHTML = '<div class="breadcrumb" id="breadcrumb"></div>' +
                   '<h2 id="project-name">项目详情</h2><div id="courses" class="loading">正在加载…</div>';
  const coursesBox = document.getElementById('courses');
  const projectId = queryParam('projectId');
  const trainingId = queryParam('trainingId');
  loadUser()
    .then((user) => listTrainings(user).then((trainings) => {
      const training = trainings.find((t) => String(t.trainingId) === trainingId);
      document.getElementById('breadcrumb').textContent =
        '我的培训 / ' + (training ? training.trainingName : '');
      return apiGet('/study/project/getProjectCourse?trainingId=' + encodeURIComponent(trainingId) +
                    '&projectId=' + encodeURIComponent(projectId));
    }).then((answer) => showCourses(coursesBox, user, trainingId, answer)))
    .catch((error) => showFailure(coursesBox, error));
  return {};
}

function showCourses(coursesBox, user, trainingId, answer) {
  coursesBox.className = '';
  if (!succeeded(answer)) {
    coursesBox.textContent = answer.msg;
    return;
  }
  const project = answer.data;
  document.getElementById('project-name').textContent =
    project.projectName + '（学时：' + project.totalHour + '）';
  coursesBox.textContent = '';
  const table = make('table', 'course-table');
  const head = table.insertRow();
  for (const text of ['序号', '课程名称', '操作']) head.append(make('th', '', text));
  project.data.forEach((course, index) => {
    const row = table.insertRow();
    row.insertCell().textContent = String(index + 1);
    row.insertCell().textContent = course.name;
    const actions = row.insertCell();
    actions.append(link('去学习', videoPageAddress(user.userId, trainingId, project.projectId,
                                                 course.id, true)),
                   make('span', 'separator', ' | '),
                   link('课后练习', pageHref('/usercenter/practice?courseId=' + course.id +
                        '&courseFieldID=' + course.courseFieldID + '&trainingId=' + trainingId +
                        '&projectId=' + project.projectId +
                        '&courseName=' + encodeURIComponent(course.name) +
                        '&parentPage=VideoPlayer&practiseSize=5')));
  });
  coursesBox.append(table);
}
