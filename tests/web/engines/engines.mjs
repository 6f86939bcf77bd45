// The engines the core browser tests (core.test.mjs) run in, one row each. The
// rows to run are named in TORIVEL_ENGINES (comma-separated; default: all).
//   env          the environment the browser starts with (its locale)
//   language     the navigator.language that the engine then gives (checked), where it is the point of the row
//   knownFailure a case that fails in that row today, by the case's key, with why:
//                the test marks it todo there (it still runs and is reported)
import * as chromium from "./chromium.mjs";
import * as firefox from "./firefox.mjs";
import * as webkit from "./webkit.mjs";

export const ENGINES = [
  { name: "chromium", driver: chromium, env: {} },
  { name: "firefox", driver: firefox, env: {} },
  // WebKitGTK takes its language from the C library's locale: under LANG=C (and
  // under any locale the system lacks) it says en-US.
  { name: "webkit", driver: webkit, env: { LANG: "C", LC_ALL: "C" }, language: "en-US" },
  // Under C.UTF-8 (Debian's default where no locale is set up: containers, CI)
  // it says "C", which Intl refuses as a language tag.
  {
    name: "webkit-C.UTF-8",
    driver: webkit,
    env: { LANG: "C.UTF-8", LC_ALL: "C.UTF-8" },
    language: "C",
  },
];

export function selectedEngines() {
  const names = (process.env.TORIVEL_ENGINES || "").split(",").map((s) => s.trim()).filter(Boolean);
  if (!names.length) return ENGINES;
  const unknown = names.filter((n) => !ENGINES.some((e) => e.name === n));
  if (unknown.length) throw new Error(`TORIVEL_ENGINES: no engine ${unknown.join(", ")} (${ENGINES.map((e) => e.name).join(", ")})`);
  return ENGINES.filter((e) => names.includes(e.name));
}

export const launch = (engine) => engine.driver.launch(engine);
