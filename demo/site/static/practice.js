'use strict';
// The practice of a course: the questions arrive from the platform's API, then the user ticks
// one option per question and submits.

const LETTERS = 'ABCDE';

function practiceView(view) {
  view.innerHTML = '<h2>课后练习：<span id="course-name"></span></h2>' +
                   '<div id="questions" class="loading">正在加载试题…</div>' +
                   '<div class="sjm_result" id="result" hidden></div>';
  const practice = {
    courseId: queryParam('courseId'),
    courseFieldID: queryParam('courseFieldID'),
    trainingId: queryParam('trainingId'),
    projectId: queryParam('projectId'),
    size: queryParam('practiseSize') || '5',
  };
  const questionsBox = document.getElementById('questions');
  const resultBox = document.getElementById('result');
  let questions = [];

  document.getElementById('course-name').textContent = queryParam('courseName');
  reportPageShown('practice', practice.courseId);

  // Some platforms send the questions first and their answer key in a later answer, which the
  // page itself does not use; here both are asked for at once.
  function practiceAddress(path) {
    return path + '?courseId=' + encodeURIComponent(practice.courseId) +
           '&courseFieldID=' + encodeURIComponent(practice.courseFieldID) +
           '&practiseSize=' + encodeURIComponent(practice.size) +
           '&trainingId=' + encodeURIComponent(practice.trainingId) +
           '&projectId=' + encodeURIComponent(practice.projectId);
  }

  function showQuestions() {
    questionsBox.textContent = '';
    questions.forEach((question, index) => {
      const block = make('div', 'sjm_question');
      block.append(make('p', 'sjm_title', (index + 1) + '. ' + question.title + '（单选题）'));
      const options = make('ul', 'sjm_options');
      question.options.forEach((text, k) => {
        const input = make('input');
        input.type = 'radio';
        input.name = 'q' + index;
        input.value = LETTERS[k];
        const label = make('label');
        label.append(input, LETTERS[k] + '. ' + text);
        const item = make('li');
        item.append(label);
        options.append(item);
      });
      block.append(options);
      questionsBox.append(block);
    });
    const submit = make('div', 'sjm_submit');
    const submitLink = link('提交', 'javascript:void(0)');
    submitLink.addEventListener('click', submitAnswers);
    submit.append(submitLink);
    questionsBox.append(submit);
  }

  function submitAnswers() {
    const answers = questions.map((question, index) => {
      const ticked = document.querySelector('input[name="q' + index + '"]:checked');
      return ticked ? ticked.value : '';
    });
    apiPost('/api/demo/submitPractice', {
      courseId: practice.courseId, trainingId: practice.trainingId, projectId: practice.projectId,
      answers: answers,
    }).then((answer) => {
      resultBox.hidden = false;
      resultBox.textContent = succeeded(answer)
        ? '提交成功，本次得分：' + answer.data.score + ' 分（答对 ' + answer.data.right + '/' +
          answer.data.total + ' 题）'
        : answer.msg;
    }).catch((error) => {
      resultBox.hidden = false;
      resultBox.textContent = '提交失败：' + error.message;
    });
  }

  loadUser()
    .then(() => {
      const withAnswers = apiGet(practiceAddress('/practice/queryCoursePractices'));
      if (!conventions.answersApart) return withAnswers;
      withAnswers.catch(() => {});
      return apiGet(practiceAddress('/practice/listQuestions'));
    })
    .then((answer) => {
      questionsBox.className = '';
      if (!succeeded(answer) || !Array.isArray(answer.data) || !answer.data.length) {
        questionsBox.textContent = answer.msg && !succeeded(answer) ? answer.msg : '暂无练习题';
        return;
      }
      questions = answer.data;
      showQuestions();
    })
    .catch((error) => showFailure(questionsBox, error));
  return {};
}
