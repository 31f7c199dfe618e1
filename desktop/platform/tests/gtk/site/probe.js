// Asks the asset origin for its own files and for paths it does not have,
// places a few bridge calls, and posts everything it saw to the address given
// in the page's query (?report=...).
const requests = [
  ["GET", "/"],
  ["GET", "/index.html?x=1#top"],
  ["GET", "/probe.js"],
  ["GET", "/assets/style.css"],
  ["POST", "/assets/style.css"],
  ["GET", "/assets/dot.png"],
  ["GET", "/assets/blob.bin"],
  ["GET", "/assets/style%2Ecss"],
  ["GET", "/assets%5Cstyle.css"],
  ["GET", "/assets/"],
  ["GET", "/guide"],
  ["GET", "/docs/"],
  ["GET", "/missing/route"],
  ["GET", "/theme.css"],
  ["GET", "/INDEX.HTML"],
];

const calls = [
  ["greet", {}],
  ["plugin:window|set_title", {}],
  ["plugin:nosuch|thing", {}],
  ["plugin:__channel__|fetch", {}],
  ["plugin:__channel__|fetch", { "Channel-Id": "42" }],
];

function base64(buffer) {
  let text = "";
  for (const byte of new Uint8Array(buffer)) text += String.fromCharCode(byte);
  return btoa(text);
}

async function answer([method, path]) {
  try {
    const response = await fetch(path, { method, cache: "no-store" });
    return {
      method, path,
      status: response.status,
      contentType: response.headers.get("Content-Type"),
      allowOrigin: response.headers.get("Access-Control-Allow-Origin"),
      body: base64(await response.arrayBuffer()),
    };
  } catch (error) {
    return { method, path, failed: String(error) };
  }
}

async function outcome([command, headers]) {
  try {
    return { command, headers, resolved: await window.__APP_BRIDGE__.invoke(command, {}, headers) };
  } catch (error) {
    return { command, headers, rejected: error, type: typeof error };
  }
}

const report = { origin: location.origin, answers: [], calls: [] };
for (const request of requests) report.answers.push(await answer(request));
for (const call of calls) report.calls.push(await outcome(call));
await fetch(new URLSearchParams(location.search).get("report"), {
  method: "POST",
  body: JSON.stringify(report),
});
