// Runs in every frame before the page's own scripts, inside a function that the kit opens with
// kitSecret and siteOrigin. Hands every XMLHttpRequest and fetch response to the kit as the exact
// bytes received, and keeps <video> elements muted and watched on request.
'use strict';

if (Object.prototype.hasOwnProperty.call(window, '__kitHooks')) return;

var nativeBtoa = window.btoa.bind(window);
var fromCharCode = String.fromCharCode;
var NativeURL = window.URL;
var NativeRequest = window.Request;
var NativeTextDecoder = window.TextDecoder;
var NativeTextEncoder = window.TextEncoder;
var NativeDOMParser = window.DOMParser;
var parseJson = JSON.parse;
var quote = JSON.stringify;
var reflectApply = Reflect.apply;
var addListener = EventTarget.prototype.addEventListener;

// ---- bridge to the kit: only the site's own pages reach it ----

var isTop = window.top === window;
var ofSite = window.origin === siteOrigin;

// The channel leaves the page's reach before any script of the page runs: later scripts find
// neither the transport nor anything that leads to it.
function takeTransport() {
  var qt = window.qt;
  var transport = qt && qt.webChannelTransport;
  if (transport) delete qt.webChannelTransport;
  if (qt && Object.keys(qt).length === 0) delete window.qt;
  return transport;
}

// The channel's calls are written out by hand, so that nothing the page redefines later takes
// part in them.
function channelTo(transport) {
  var send = transport.send;
  var calls = 0;
  transport.onmessage = function () {};  // the kit answers nothing the hooks wait for
  return function (method, args) {
    var text = '{"type":6,"object":"kitBridge","id":' + (++calls) + ',"method":' + quote(method) +
               ',"args":[';
    for (var i = 0; i < args.length; i++) text += (i ? ',' : '') + quote(args[i]);
    reflectApply(send, transport, [text + ']}']);
  };
}

// Only the top frame has a channel; a frame of the site's origin hands its calls up to the top
// frame's hooks, which answer only to the secret that every frame's hooks share.
function connectToKit() {
  var transport = takeTransport();  // from every frame, should the engine give one to frames
  if (isTop) return transport && ofSite ? channelTo(transport) : null;
  if (!ofSite) return null;
  try {
    var up = window.top.__kitHooks;
    if (typeof up !== 'function') return null;
    return function (method, args) { up(kitSecret, 'forward', [method, args]); };
  } catch (e) {
    return null;  // a frame of another origin between this one and the top
  }
}

var deliver = connectToKit();

function callKit(method, args) {
  if (deliver) deliver(method, args);
}

// ---- responses ----

function toBase64(buffer) {
  var bytes = new Uint8Array(buffer);
  var parts = [];
  // Whole groups of three bytes per piece, so that the pieces join into one valid text.
  var step = 3 * 8192;
  for (var i = 0; i < bytes.length; i += step) {
    parts.push(nativeBtoa(fromCharCode.apply(null, bytes.subarray(i, i + step))));
  }
  return parts.join('');
}

function absoluteAddress(address) {
  try {
    return new NativeURL(String(address), document.baseURI).href;
  } catch (e) {
    return String(address);
  }
}

function report(address, method, headers, buffer) {
  callKit('reportResponse', [address, method, headers, toBase64(buffer || new ArrayBuffer(0))]);
}

// XMLHttpRequest: a request whose page-side type is text or JSON really receives an ArrayBuffer;
// the page is shown the text or JSON decoded from it, as the browser itself would decode it.

var xhrProto = XMLHttpRequest.prototype;
var realOpen = xhrProto.open;
var realSend = xhrProto.send;
var realOverrideMimeType = xhrProto.overrideMimeType;
var realGetResponseHeader = xhrProto.getResponseHeader;
var realGetAllResponseHeaders = xhrProto.getAllResponseHeaders;
function xhrProperty(name) { return Object.getOwnPropertyDescriptor(xhrProto, name); }
var realType = xhrProperty('responseType');
var realResponse = xhrProperty('response');
var realResponseText = xhrProperty('responseText');
var realReadyState = xhrProperty('readyState');
var realStatus = xhrProperty('status');
var emulated = ['responseType', 'response', 'responseText', 'responseXML'];
var requests = new WeakMap();

function utf8Bytes(text) { return new NativeTextEncoder().encode(text).buffer; }

function decodeText(buffer, label) {
  var bytes = new Uint8Array(buffer || new ArrayBuffer(0));
  // A byte-order mark decides the encoding, as in the browser's own decoding.
  if (bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF) label = 'utf-8';
  else if (bytes[0] === 0xFE && bytes[1] === 0xFF) label = 'utf-16be';
  else if (bytes[0] === 0xFF && bytes[1] === 0xFE) label = 'utf-16le';
  try {
    return new NativeTextDecoder(label).decode(bytes);
  } catch (e) {
    return new NativeTextDecoder('utf-8').decode(bytes);
  }
}

function mimeOf(xhr, request) {
  return request.mime || realGetResponseHeader.call(xhr, 'content-type') || '';
}

function charsetOf(mime) {
  var match = /charset\s*=\s*"?([^";\s]+)/i.exec(mime);
  return match ? match[1] : 'utf-8';
}

function invalidState(name) {
  return new DOMException("Failed to read '" + name + "' for this responseType", 'InvalidStateError');
}

function emulateTextResponse(xhr, request, pageType) {
  var text = null;
  var json;
  var jsonRead = false;
  function done() { return realReadyState.get.call(xhr) === 4; }
  function bodyText() {
    if (!done()) return '';
    if (text === null) text = decodeText(realResponse.get.call(xhr), charsetOf(mimeOf(xhr, request)));
    return text;
  }
  function define(name, get, set) {
    Object.defineProperty(xhr, name, { configurable: true, enumerable: true, get: get, set: set });
  }
  define('responseType', function () { return pageType; }, function (value) { pageType = String(value); });
  define('responseText', function () {
    if (pageType !== '' && pageType !== 'text') throw invalidState('responseText');
    return bodyText();
  });
  define('response', function () {
    if (pageType !== 'json') return bodyText();
    if (!done()) return null;
    if (!jsonRead) {
      jsonRead = true;
      try {
        json = parseJson(decodeText(realResponse.get.call(xhr), 'utf-8'));
      } catch (e) {
        json = null;
      }
    }
    return json;
  });
  define('responseXML', function () {
    if (pageType !== '') throw invalidState('responseXML');
    var mime = mimeOf(xhr, request).split(';')[0].trim().toLowerCase();
    if (!done() || !/(^|\+|\/)xml$/.test(mime)) return null;
    return new NativeDOMParser().parseFromString(bodyText(), 'application/xml');
  });
}

function reportXhrResponse() {
  var xhr = this;
  var request = requests.get(xhr);
  if (!request || realStatus.get.call(xhr) === 0) return;  // no response: network error or abort
  var headers = realGetAllResponseHeaders.call(xhr);
  var type = realType.get.call(xhr);
  if (type === '' || type === 'text') {
    // Only synchronous requests keep their text type; their bytes are not to be had.
    report(request.address, request.method, headers, utf8Bytes(realResponseText.get.call(xhr)));
  } else if (type === 'arraybuffer') {
    report(request.address, request.method, headers, realResponse.get.call(xhr));
  } else if (type === 'blob') {
    realResponse.get.call(xhr).arrayBuffer().then(function (buffer) {
      report(request.address, request.method, headers, buffer);
    });
  }
}

var listening = new WeakSet();

function watchRequest(xhr, request) {
  var pageType = xhr.responseType;
  emulated.forEach(function (name) { delete xhr[name]; });
  if (request.async && (pageType === '' || pageType === 'text' || pageType === 'json')) {
    realType.set.call(xhr, 'arraybuffer');
    emulateTextResponse(xhr, request, pageType);
  } else if (realType.get.call(xhr) !== pageType) {
    realType.set.call(xhr, pageType);
  }
  if (!listening.has(xhr)) {
    listening.add(xhr);
    addListener.call(xhr, 'loadend', reportXhrResponse);
  }
}

xhrProto.open = function (method, address) {
  requests.set(this, {
    method: String(method).toUpperCase(),
    address: absoluteAddress(address),
    async: arguments.length < 3 || !!arguments[2],
    mime: null
  });
  return realOpen.apply(this, arguments);
};

xhrProto.overrideMimeType = function (mime) {
  var request = requests.get(this);
  if (request) request.mime = String(mime);
  return realOverrideMimeType.apply(this, arguments);
};

xhrProto.send = function () {
  var request = requests.get(this);
  if (request) watchRequest(this, request);
  return realSend.apply(this, arguments);
};

// fetch: the kit reads a clone, taken before the page can read the body.

var realFetch = window.fetch;
if (realFetch) {
  window.fetch = function (input, init) {
    var pending = realFetch.apply(this, arguments);
    var isRequest = input instanceof NativeRequest;
    var address = isRequest ? input.url : absoluteAddress(input);
    var method = String((init && init.method) || (isRequest ? input.method : 'GET')).toUpperCase();
    pending.then(function (response) {
      var copy;
      try {
        copy = response.clone();
      } catch (e) {
        return;
      }
      var headers = '';
      response.headers.forEach(function (value, name) { headers += name + ': ' + value + '\r\n'; });
      copy.arrayBuffer().then(function (buffer) { report(address, method, headers, buffer); },
                              function () {});
    }, function () {});
    return pending;
  };
}

// ---- videos ----

var videoWatch = { enabled: false, mute: false, watched: new WeakSet(), observer: null };

function applyMute(video) {
  if (!videoWatch.mute) return;
  video.muted = true;
  video.volume = 0;
}

function reportVideo() {
  if (videoWatch.enabled) callKit('reportVideoEvent', []);
}

function watchVideo(video) {
  applyMute(video);
  if (videoWatch.watched.has(video)) return;
  videoWatch.watched.add(video);
  // The page may raise the volume again; every start mutes anew.
  addListener.call(video, 'play', function () { applyMute(video); reportVideo(); });
  addListener.call(video, 'pause', reportVideo);
}

function watchVideosIn(node) {
  if (node.nodeName === 'VIDEO') watchVideo(node);
  else if (node.querySelectorAll) node.querySelectorAll('video').forEach(watchVideo);
}

function watchVideos(enable, mute) {
  videoWatch.enabled = enable;
  videoWatch.mute = mute;
  watchVideosIn(document);
  if (!videoWatch.observer) {
    videoWatch.observer = new MutationObserver(function (records) {
      records.forEach(function (record) { record.addedNodes.forEach(watchVideosIn); });
    });
    videoWatch.observer.observe(document, { childList: true, subtree: true });
  }
}

// The kit's one entry point: any caller without the secret is ignored.
Object.defineProperty(window, '__kitHooks', {
  value: function (secret, what, args) {
    if (secret !== kitSecret) return;
    if (what === 'forward' && isTop) callKit(args[0], args[1]);
    else if (what === 'watchVideos') watchVideos(args[0], args[1]);
  }
});
