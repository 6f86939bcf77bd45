// The progress view's chart: the share of right answers (a line, left scale)
// and the levels finished (bars, right scale) per session over the dates,
// drawn by uPlot, its time axis labelled in Korean (timeTicks).
import uPlot from "uplot";

import { timeTicks } from "./records-core.js";

const FONT_FAMILY = '"Torivel Noto Sans KR", "Noto Sans KR", "Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", sans-serif';
const AXIS_FONT = `20px "Torivel Records", ${FONT_FAMILY}`;
// A time label is about this wide (two lines at most: a time above a date).
const TICK_SPACE = 120;
const INK = "#333946";
const GRID = "#dbe5dc";
const GREEN = "#2f6b3a";
const BAR_FILL = "rgba(245, 180, 80, 0.5)";
const BAR_LINE = "#9a5a0c";

// Draws the chart of `points` (chartPoints) into `box`, as wide as the box and
// redrawn when the window changes size. Returns the function that takes it down.
export function drawChart(box, points) {
  const { xs, levels, accuracy } = points;
  let min = xs[0];
  let max = xs[xs.length - 1];
  // Room either side of the first and last session, never more than the
  // sessions' own span asks for: sessions of one day stay apart.
  const pad = Math.max((max - min) * 0.04, 20 * 60);
  min -= pad;
  max += pad;
  const width = () => Math.max(200, Math.floor(box.clientWidth || 800));
  const height = () => Math.max(280, Math.min(400, Math.floor(width() * 0.4)));
  let ticks = { splits: [], labels: [] };
  const yAxis = (extra) => ({
    stroke: INK,
    font: AXIS_FONT,
    ticks: { stroke: GRID, width: 1 },
    ...extra,
  });
  const opts = {
    width: width(),
    height: height(),
    legend: { show: false },
    cursor: { show: false },
    scales: {
      x: { time: true, range: [min, max] },
      pct: { auto: false, range: [0, 100] },
      lv: { auto: false, range: [0, 20] },
    },
    axes: [
      {
        stroke: INK,
        font: AXIS_FONT,
        // Room for a second line (a date below a time, a year below a date) only when a label has one.
        size: (u, values) => (values && values.some((v) => String(v).includes("\n")) ? 86 : 56),
        grid: { stroke: GRID, width: 1 },
        ticks: { stroke: GRID, width: 1 },
        splits: (u) => {
          ticks = timeTicks(min, max, Math.max(1, u.bbox.width / devicePixelRatio / TICK_SPACE));
          return ticks.splits;
        },
        values: () => ticks.labels,
      },
      yAxis({
        scale: "pct",
        size: 66,
        grid: { stroke: GRID, width: 1 },
        splits: () => [0, 25, 50, 75, 100],
        values: (u, splits) => splits.map((v) => `${v}%`),
      }),
      yAxis({
        scale: "lv",
        side: 1,
        size: 44,
        grid: { show: false },
        splits: () => [0, 5, 10, 15, 20],
        values: (u, splits) => splits.map(String),
      }),
    ],
    series: [
      {},
      {
        label: "마친 단계",
        scale: "lv",
        paths: uPlot.paths.bars({ size: [0.6, 18, 3] }),
        fill: BAR_FILL,
        stroke: BAR_LINE,
        width: 1,
        points: { show: false },
      },
      {
        label: "정답률",
        scale: "pct",
        stroke: GREEN,
        width: 3,
        spanGaps: true,
        points: { show: xs.length <= 400, size: 11, width: 2, fill: "#ffffff", stroke: GREEN },
      },
    ],
    hooks: {
      // What the canvas shows, in words on the element: the tick labels, and
      // where each point sits (for a person's devtools, and the tests).
      draw: [(u) => {
        box.dataset.ticks = ticks.labels.map((l) => l.replace("\n", " ")).join(" | ");
        box.dataset.points = xs.length <= 400 ? xs.map((x) => Math.round(u.valToPos(x, "x"))).join(",") : "";
      }],
    },
  };
  const plot = new uPlot(opts, [xs, levels, accuracy], box);
  let pending = 0;
  const onResize = () => {
    cancelAnimationFrame(pending);
    pending = requestAnimationFrame(() => plot.setSize({ width: width(), height: height() }));
  };
  const win = box.ownerDocument.defaultView;
  win.addEventListener("resize", onResize);
  return () => {
    win.removeEventListener("resize", onResize);
    plot.destroy();
  };
}
