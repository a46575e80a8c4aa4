// Routes and page functions of the updater's window.
//
// The updater loads home.html with a route fragment ("#/newver", …) and acts on the document
// title, which is set to the route's name each time a route is shown. It fills the pages by
// calling the global functions below; they only change what the pages show and never navigate,
// so they may be called whatever route is showing. Texts from outside go in as text, never as
// markup.
(function () {
  'use strict';

  const ROUTES = ['loading', 'newver', 'download', 'info', 'detail', 'setting'];
  const STAGES = ['download', 'unpress', 'install'];

  const PACKAGE_TYPES = {
    rar: 'Update package',
    exe: 'Full installer',
  };

  const NOTICES = {
    noVersion: {
      kind: 'ok',
      heading: 'You’re up to date',
      text: 'You already have the latest version.',
    },
    post: {
      kind: 'error',
      heading: 'No connection',
      text: 'Could not reach the update server. Check your network connection and try again later.',
    },
    download: {
      kind: 'error',
      heading: 'Download failed',
      text: 'The update could not be downloaded. Please try again later.',
    },
    nodisk: {
      kind: 'error',
      heading: 'Not enough disk space',
      text: 'There is not enough free disk space for the update.',
    },
    unpack: {
      kind: 'error',
      heading: 'Unpacking failed',
      text: 'The downloaded update could not be unpacked. Please try again later.',
    },
    signature: {
      kind: 'error',
      heading: 'Update not verified',
      text: 'The downloaded update could not be verified as coming from Vesker, so it was not installed. Please try again later.',
    },
    install: {
      kind: 'error',
      heading: 'Installation failed',
      text: 'The update’s setup program is missing, could not be started or reported an error. Please try again later.',
    },
    policy: {
      kind: 'neutral',
      heading: 'Updates are managed by your administrator',
      text: 'Your administrator has turned off updates on this computer. Ask them when Vesker will be updated.',
    },
  };

  const OTHER_ERROR_HEADING = 'Something went wrong';
  const EMPTY_ERROR_TEXT = 'The update could not be completed. Please try again later.';
  const NO_NOTES_TEXT = 'No release notes were provided.';
  const NO_VALUE = '—';

  const progress = { download: 0, unpress: 0, install: 0 };

  function byId(id) {
    return document.getElementById(id);
  }

  function asText(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function own(table, key) {
    return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
  }

  // --- Routing ---

  function routeFromHash(hash) {
    const match = /^#\/([a-z]+)$/.exec(hash);
    return match && ROUTES.includes(match[1]) ? match[1] : 'loading';
  }

  function showRoute() {
    const route = routeFromHash(window.location.hash);
    for (const section of document.querySelectorAll('section[data-route]')) {
      section.hidden = section.dataset.route !== route;
    }
    document.title = route;
  }

  // --- Download, unpack and install ---

  // "0".."100"; anything else is null. Out-of-range numbers are clamped.
  function parsePercent(value) {
    const text = asText(value).trim();
    if (!/^[+-]?\d+(\.\d+)?$/.test(text)) return null;
    return Math.min(100, Math.max(0, Math.round(Number(text))));
  }

  function renderProgress() {
    const current = STAGES.find((stage) => progress[stage] < 100);
    for (const stage of STAGES) {
      const percent = progress[stage];
      const row = byId('stage_' + stage);
      row.classList.toggle('done', percent === 100);
      row.classList.toggle('active', stage === current);
      row.classList.toggle('idle', percent === 0);
      row.querySelector('.stage-percent').textContent = percent + '%';
      row.querySelector('.bar-fill').style.width = percent + '%';
      row.querySelector('.bar').setAttribute('aria-valuenow', String(percent));
    }

    const finished = progress.install === 100;
    byId('download_heading').closest('.page').classList.toggle('finished', finished);
    byId('download_heading').textContent = finished ? 'Update complete' : 'Updating Vesker';
    byId('download_status').textContent = finished
      ? 'Vesker has been updated successfully.'
      : 'Please keep this window open until the update is finished.';
    const finish = byId('progress_btn_finish');
    finish.classList.toggle('btn-primary', finished);
    finish.textContent = finished ? 'Finish' : 'Close';
  }

  // The stages run one after the other: a stage that has started means the ones before it are
  // complete, and a stage still under way means the ones after it have not started (a new
  // update after a finished one starts again from an empty bar).
  function changeDownProcress(stage, percent) {
    const index = STAGES.indexOf(asText(stage));
    const value = parsePercent(percent);
    if (index < 0 || value === null) return;
    STAGES.forEach((name, i) => {
      if (i < index && value > 0) progress[name] = 100;
      if (i > index && value < 100) progress[name] = 0;
    });
    progress[STAGES[index]] = value;
    renderProgress();
  }

  // --- Offer ---

  function setdftype(type, mode) {
    const line = byId('newver_package_type');
    const label = own(PACKAGE_TYPES, asText(type));
    line.textContent = label || '';
    line.hidden = !label;
    // In this mode the details open in the web browser instead of on the details page.
    byId('newver_link_detail').title = asText(mode) === 'mini' ? 'Opens in your web browser' : '';
  }

  // --- Information and errors ---

  // The first argument names the kind of notice; the updater only ever sends "error", and the
  // text alone decides the look ("noVersion" is good news).
  function showInfo(kind, text) {
    const message = asText(text);
    const notice = own(NOTICES, message) || {
      kind: 'error',
      heading: OTHER_ERROR_HEADING,
      text: message || EMPTY_ERROR_TEXT,
    };
    byId('info_card').dataset.kind = notice.kind;
    byId('info_heading').textContent = notice.heading;
    byId('info_text').textContent = notice.text;
  }

  // --- Offer details ---

  // The server states the size in megabytes; a plain number gets its unit, other text stays.
  function formatSize(text) {
    const size = text.trim();
    if (size === '') return NO_VALUE;
    if (!/^\d+(\.\d+)?$/.test(size)) return size;
    const megabytes = Number(size);
    if (megabytes >= 1024) return (megabytes / 1024).toFixed(1) + ' GB';
    return megabytes + ' MB';
  }

  // The details page, and the line under the offer page's heading: what is offered and its size.
  function changeVerText(details) {
    const fields = details !== null && typeof details === 'object' ? details : {};
    const version = asText(fields.Version).trim();
    const size = asText(fields.Size).trim();
    const description = asText(fields.Description).trim();
    byId('detail_version').textContent = version || NO_VALUE;
    byId('detail_size').textContent = formatSize(size);
    const notes = byId('detail_description');
    notes.textContent = description || NO_NOTES_TEXT;
    notes.classList.toggle('notes-empty', !description);

    byId('newver_version').textContent = version ? 'Version ' + version : '';
    byId('newver_size').textContent = size ? formatSize(size) : '';
    byId('newver_facts').hidden = !version && !size;
  }

  // --- Settings: the updater saves the choice; the page only marks it. ---

  // The local profile's update modes and the choices that stand for them.
  const MODE_CHOICES = {
    '0': 'radio_auto',
    '1': 'radio_autodownload',
    '2': 'radio_notifyme',
    '3': 'radio_manual',
  };
  // The updater reads any other mode as "2".
  const DEFAULT_MODE_CHOICE = 'radio_notifyme';

  function markChoice(chosen) {
    for (const choice of document.querySelectorAll('.choice')) {
      const selected = choice === chosen;
      choice.classList.toggle('selected', selected);
      choice.setAttribute('aria-checked', String(selected));
    }
  }

  function selectChoice(event) {
    const chosen = event.target.closest('.choice');
    if (chosen) markChoice(chosen);
  }

  // Marks the choice of the mode in force ("0".."3"), as a click on it would.
  function showUpdateMode(mode) {
    markChoice(byId(own(MODE_CHOICES, asText(mode)) || DEFAULT_MODE_CHOICE));
  }

  // A reload or a dropped file would replace the page the updater is driving.
  function keepPageInPlace() {
    document.addEventListener('contextmenu', (event) => event.preventDefault());
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => event.preventDefault());
  }

  window.changeDownProcress = changeDownProcress;
  window.setdftype = setdftype;
  window.showInfo = showInfo;
  window.changeVerText = changeVerText;
  window.showUpdateMode = showUpdateMode;

  document.querySelector('.choices').addEventListener('click', selectChoice);
  keepPageInPlace();
  renderProgress();
  window.addEventListener('hashchange', showRoute);
  showRoute();
})();
