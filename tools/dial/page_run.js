// The cab in motion: the frame rate the cab is stepped at, and a run
// through the whole panel, from a drive the author sets or a scenario file
// in meterctl replay's format, played with play, pause, a time slider and
// a speed. page is the page's shared state (page.js); the run is made by
// run.js and shown by the cab (cab_controls.js).

import { FRAME_RATES } from "./damping.js";
import { DRIVE_DEFAULTS, driveScenario, makeRun, runMeters } from "./run.js";
import { formatShort } from "./numbers.js";
import { download } from "./saving.js";
import { $, element, text } from "./dom.js";
import { onLanguageChange, t } from "./i18n.js";

const SPEEDS = [0.25, 0.5, 1, 2, 4];
// The drive's inputs: its setting and the element's id.
const DRIVE_INPUTS = [["topSpeed", "drive-top-speed"], ["acceleration", "drive-acceleration"], ["hold", "drive-hold"],
  ["braking", "drive-braking"], ["current", "drive-current"]];

// The drive the form sets; null while a number in it is not one a drive
// can have.
function driveOf(page) {
  const drive = {};
  for (const [name, id] of DRIVE_INPUTS) {
    const value = page.numbers.parse($(id).value);
    // Speeds and accelerations above 0; no hold and no current are drives too.
    const least = name === "hold" || name === "current" ? 0 : Number.MIN_VALUE;
    if (value === null || !(value >= least)) return null;
    drive[name] = value;
  }
  return drive;
}

// The scenario the author chose: {text, name} of the file, or the drive's.
function scenarioOf(page) {
  const player = page.player;
  if (player.source === "file") return player.file;
  const drive = driveOf(page);
  return drive ? { text: driveScenario(drive, page.cab.framesPerSecond), name: null } : null;
}

function framesPerRow(page) {
  if (page.player.source !== "file") return 1;
  const rows = Number($("scenario-row-frames").value);
  return Number.isInteger(rows) && rows >= 1 ? rows : 1;
}

// The run made anew from what the controls say, at the time shown and
// playing as it was; or a message why not.
function remake(page) {
  const { cab, core } = page;
  const player = page.player;
  const scenario = scenarioOf(page);
  if (!scenario) {
    say(page, player.source === "file" ? t("run.noFile") : t("run.badDrive"), "warn");
    return false;
  }
  const made = makeRun(core, { name: scenario.name ?? "drive", text: scenario.text },
    { framesPerRow: framesPerRow(page), slots: cab.runSlots(), framesPerSecond: cab.framesPerSecond });
  if (!made.playback) {
    say(page, made.error ? t("run.failed", { message: made.error }) :
      t("run.empty", { name: scenario.name ?? t("run.theDrive") }), "warn");
    return false;
  }
  const time = cab.run?.time ?? 0;
  const playing = cab.run?.playing ?? false;
  player.made = { playback: made.playback, scenario };
  cab.showRun(made.playback, () => showClock(page));
  cab.setRunSpeed(Number($("run-speed").value));
  if (time > 0) cab.seekRun(Math.min(time, made.playback.duration));
  if (playing) cab.playRun(true);
  $("run-time").max = String(made.playback.duration);
  $("run-stop").disabled = false;
  $("run-time").disabled = false;
  showSave(page);
  showStatus(page);
  return true;
}

function say(page, message, kind = "") {
  const status = $("run-status");
  text(status, message);
  status.dataset.kind = kind;
}

// What the run is: its length, frames and meters.
function showStatus(page) {
  const made = page.player.made;
  if (!made || !page.cab.run) {
    say(page, t("run.idle"));
    return;
  }
  const meters = runMeters(page.data).length;
  say(page, t(made.scenario.name ? "run.fileStatus" : "run.driveStatus", {
    name: made.scenario.name ?? "", seconds: formatShort(made.playback.duration, 1), frames: made.playback.frames,
    rate: page.cab.framesPerSecond, meters,
  }));
}

// The slider, the clock and the play button as the run stands.
function showClock(page) {
  const run = page.cab.run;
  const slider = $("run-time");
  if (!run) {
    slider.value = "0";
    text($("run-clock"), t("run.clock", { time: "0.0", duration: "0.0" }));
    text($("run-play"), t("run.play"));
    return;
  }
  if (document.activeElement !== slider) slider.value = String(run.time);
  text($("run-clock"), t("run.clock", { time: run.time.toFixed(1), duration: run.playback.duration.toFixed(1) }));
  text($("run-play"), t(run.playing ? "run.pause" : "run.play"));
  slider.dataset.frame = String(run.frame);
}

// The drive offered as a scenario file for meterctl replay.
function showSave(page) {
  const made = page.player.made;
  $("run-save").hidden = !made || Boolean(made.scenario.name);
}

function showSource(page) {
  const file = page.player.source === "file";
  $("drive-form").hidden = file;
  $("scenario-form").hidden = !file;
}

// The frame rate's and the speed's choices, in the page's language.
function showChoices(page) {
  const rate = $("cab-fps");
  rate.replaceChildren(...FRAME_RATES.map((value) => element("option", { value: String(value),
    text: t("run.frameRate", { rate: value }) })));
  rate.value = String(page.cab.framesPerSecond);
  const speed = $("run-speed");
  const chosen = speed.value || "1";
  speed.replaceChildren(...SPEEDS.map((value) => element("option", { value: String(value),
    text: t("run.speed", { speed: value }) })));
  speed.value = chosen;
}

// Whenever the run's source changes: made again when one is shown.
function changed(page) {
  if (page.cab.run) remake(page);
}

export function startRun(page, signal = null) {
  const { cab, core, data } = page;
  const options = { signal: signal ?? undefined };
  page.player = { source: "drive", file: null, made: null,
    // The points changed: a run shown plays the new table.
    pointsChanged: () => changed(page) };
  core.setMeters(runMeters(data));
  for (const [name, id] of DRIVE_INPUTS) {
    $(id).value = String(DRIVE_DEFAULTS[name]);
    $(id).addEventListener("input", () => changed(page), options);
  }
  for (const radio of document.querySelectorAll("input[name=run-source]")) {
    radio.checked = radio.value === "drive";
    radio.addEventListener("change", () => {
      page.player.source = radio.value;
      showSource(page);
      changed(page);
    }, options);
  }
  $("scenario-input").addEventListener("change", async (event) => {
    const [file] = event.target.files;
    if (!file) return;
    page.player.file = { text: await file.text(), name: file.name };
    page.player.source = "file";
    $("run-file").checked = true;
    showSource(page);
    remake(page);
  }, options);
  $("scenario-row-frames").addEventListener("input", () => changed(page), options);
  $("cab-fps").addEventListener("change", (event) => {
    cab.setFrameRate(Number(event.target.value));
    page.damping?.show();
    changed(page);
  }, options);
  $("run-play").addEventListener("click", () => {
    if (!cab.run && !remake(page)) return;
    cab.playRun(!cab.run.playing);
  }, options);
  $("run-stop").addEventListener("click", () => {
    cab.endRun();
    page.player.made = null;
    $("run-stop").disabled = true;
    $("run-time").disabled = true;
    showSave(page);
    showClock(page);
    showStatus(page);
  }, options);
  $("run-time").addEventListener("input", (event) => {
    if (!cab.run) return;
    cab.seekRun(Number(event.target.value));
  }, options);
  $("run-save").addEventListener("click", () => {
    if (page.player.made) download(page.player.made.scenario.text, "drive.csv");
  }, options);
  $("run-speed").addEventListener("change", (event) => cab.setRunSpeed(Number(event.target.value)), options);
  showSource(page);
  $("run-time").disabled = true;
  $("run-stop").disabled = true;
  const showAll = () => {
    showChoices(page);
    showClock(page);
    showStatus(page);
  };
  showAll();
  onLanguageChange(showAll, signal);
}
