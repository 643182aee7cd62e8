/*
 * Turns measurement results into JSON objects whose keys keep the order of the assignments, so
 * moving a line changes the text written.
 */
#include "MeasurementJson.h"

JsonRecord SpacerCountJson(int32_t count, const std::string& text) {
  JsonRecord fields;
  fields["count"] = count;
  fields["text"] = text;
  return fields;
}

JsonRecord CrossResultJson(const CrossResult& r) {
  JsonRecord fields;
  fields["X"] = r.X;
  fields["Y"] = r.Y;
  fields["xText"] = r.xText;
  fields["yText"] = r.yText;
  fields["upright"] = r.upright;
  fields["q"] = r.q;
  // A default JsonRecord is null, so the key stays present even without an angle.
  fields["theta"] = r.upright ? JsonRecord() : JsonRecord(r.theta);
  fields["thetaText"] = r.upright ? JsonRecord() : JsonRecord(r.thetaText);
  fields["message"] = r.message;
  fields["Y1"] = r.Y1;
  fields["X1"] = r.X1;
  fields["Y2"] = r.Y2;
  fields["X2"] = r.X2;
  fields["L"] = r.L;
  return fields;
}
