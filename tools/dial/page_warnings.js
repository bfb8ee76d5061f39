// The warnings card: the page's own warnings for the points, then the
// data's, which meterctl worked out from the panel file and the settings;
// and the gauges the page does not preview. page is the page's shared
// state (page.js).

import { pageWarnings } from "./warnings.js";
import { $, element, text } from "./dom.js";
import { t } from "./i18n.js";

export function showWarnings(page) {
  const { data, format, geometry } = page;
  const list = [...pageWarnings(page.points(), geometry, format), ...(data.warnings ?? [])];
  // meterctl's warnings come in English (its own words, as check says them).
  const own = pageWarnings(page.points(), geometry, format).length;
  $("warnings").replaceChildren(...list.map((warning, i) => element("li", i < own ? { text: warning } :
    { text: warning, lang: "en" })));
  text($("warning-count"), `(${list.length})`);
  const gauges = data.notPreviewed ?? [];
  $("not-previewed").hidden = gauges.length === 0;
  $("not-previewed-list").replaceChildren(...gauges.map((gauge) => element("li", {
    text: t("notPreviewed.gauge", gauge),
  })));
}
