-- The plant's results database: every line of every station's results log
-- (and of every freeze-measure watch --results-log), each kept whole and
-- once, with the columns a quality engineer asks about taken from it.
--
-- Load it into a database of its own, made with UTF-8 text:
--   createdb --encoding=UTF8 --template=template0 freeze_results
--   psql -v ON_ERROR_STOP=1 -d freeze_results -f /usr/share/freeze/plant/results.sql
--
-- Two group roles come with it; give them to login roles of the site's own:
--   freeze_shipper  may only add lines (INSERT into results_arrival): what
--                   each station's rsyslog logs in as
--   freeze_reader   may read the results and the views
-- Loading it again changes nothing that is there.

BEGIN;

DO $roles$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'freeze_shipper') THEN
    CREATE ROLE freeze_shipper NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'freeze_reader') THEN
    CREATE ROLE freeze_reader NOLOGIN;
  END IF;
END
$roles$;

-- One row a line. `line` is the whole line as the station wrote it; the
-- other columns are read from it. `time` is filled on insert, as reading a
-- time with its offset is not the immutable kind of expression a generated
-- column may hold.
CREATE TABLE IF NOT EXISTS results (
  id       text PRIMARY KEY,
  line     jsonb NOT NULL,
  time     timestamptz NOT NULL,
  station  text GENERATED ALWAYS AS (line->>'station') STORED,
  command  text GENERATED ALWAYS AS (line->>'command') STORED,
  count    integer GENERATED ALWAYS AS ((line #>> '{spacers,count}')::integer) STORED,
  x        integer GENERATED ALWAYS AS ((line #>> '{cross,X}')::integer) STORED,
  y        integer GENERATED ALWAYS AS ((line #>> '{cross,Y}')::integer) STORED,
  theta    double precision GENERATED ALWAYS AS ((line #>> '{cross,theta}')::double precision) STORED,
  picture  text GENERATED ALWAYS AS (line->>'history') STORED,
  -- when the row was stored (the moment of the insert, not of its
  -- transaction's start: one transaction may carry many lines)
  received timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX IF NOT EXISTS results_station_time ON results (station, time);
CREATE INDEX IF NOT EXISTS results_time ON results (time);

-- What arrived but is no results-log line (a piece a full disk left, a line
-- longer than the shipper takes): kept once each, with the reason, so that
-- it is seen and never holds up the lines behind it.
CREATE TABLE IF NOT EXISTS results_rejected (
  sha256   bytea PRIMARY KEY,
  line     text NOT NULL,
  reason   text NOT NULL,
  received timestamptz NOT NULL DEFAULT now()
);

-- The shipper's door: rsyslog inserts each line as one text value here.
-- The trigger files it in results (a line that is there already, by its
-- id, is dropped) or in results_rejected, and keeps no row here. The line
-- only ever reaches SQL as a value: nothing in it is run.
CREATE TABLE IF NOT EXISTS results_arrival (
  line text NOT NULL
);

CREATE OR REPLACE FUNCTION results_take() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $take$
DECLARE
  doc jsonb;
BEGIN
  BEGIN
    doc := NEW.line::jsonb;
    IF jsonb_typeof(doc) IS DISTINCT FROM 'object' OR jsonb_typeof(doc->'id') IS DISTINCT FROM 'string'
       OR jsonb_typeof(doc->'time') IS DISTINCT FROM 'string' THEN
      RAISE EXCEPTION USING ERRCODE = 'invalid_text_representation',
        MESSAGE = 'not a results-log line: no "id" or "time"';
    END IF;
    INSERT INTO results (id, line, time) VALUES (doc->>'id', doc, (doc->>'time')::timestamptz)
      ON CONFLICT (id) DO NOTHING;
  EXCEPTION WHEN data_exception OR program_limit_exceeded THEN
    -- Bad text, or a value no index can hold (a station name of kilobytes)
    -- only; a database that cannot take the line for a while (a full disk)
    -- fails the insert, and the shipper keeps the line and retries.
    INSERT INTO results_rejected (sha256, line, reason)
      VALUES (sha256(convert_to(NEW.line, 'UTF8')), NEW.line, SQLERRM)
      ON CONFLICT (sha256) DO NOTHING;
  END;
  RETURN NULL;
END
$take$;

DROP TRIGGER IF EXISTS results_take ON results_arrival;
CREATE TRIGGER results_take BEFORE INSERT ON results_arrival
  FOR EACH ROW EXECUTE FUNCTION results_take();

-- Per station and hour (in the reading session's time zone): how many
-- measurements, the spacer counts, the cross mark's spread and the saves
-- with their history pictures. A watch's "all" line is one measurement
-- with both results.
CREATE OR REPLACE VIEW results_hourly AS
SELECT station,
       date_trunc('hour', time) AS hour,
       count(*) FILTER (WHERE command IN ('spacers', 'cross', 'all')) AS measurements,
       count(count) AS counts,
       min(count) AS count_min,
       avg(count) AS count_mean,
       max(count) AS count_max,
       count(x) AS crosses,
       min(x) AS x_min, max(x) AS x_max, stddev_pop(x) AS x_stddev,
       min(y) AS y_min, max(y) AS y_max, stddev_pop(y) AS y_stddev,
       count(theta) AS angles,
       min(theta) AS theta_min, max(theta) AS theta_max, stddev_pop(theta) AS theta_stddev,
       count(*) FILTER (WHERE command = 'save') AS saves,
       count(*) FILTER (WHERE command = 'save' AND line ? 'error') AS saves_failed,
       coalesce(array_agg(picture ORDER BY time, id) FILTER (WHERE picture IS NOT NULL), '{}') AS pictures
FROM results
GROUP BY station, date_trunc('hour', time);

-- Every saved picture with the measurement whose frame it holds: for a
-- frozen save, the same station process's last measurement before it.
CREATE OR REPLACE VIEW results_pictures AS
SELECT s.station, s.time, s.picture, s.line->>'sha256' AS sha256,
       (s.line->>'frozen')::boolean AS frozen, m.command AS measured, m.count, m.x, m.y, m.theta
FROM results s
LEFT JOIN LATERAL (
  SELECT r.command, r.count, r.x, r.y, r.theta
  FROM results r
  WHERE (s.line->>'frozen')::boolean AND r.station = s.station AND r.line->'pid' = s.line->'pid'
    AND r.line->>'sha256After' = s.line->>'sha256' AND r.time <= s.time
  ORDER BY r.time DESC LIMIT 1
) m ON true
WHERE s.command = 'save' AND s.picture IS NOT NULL;

REVOKE ALL ON results, results_rejected, results_arrival, results_hourly, results_pictures FROM PUBLIC;
REVOKE ALL ON FUNCTION results_take() FROM PUBLIC;
GRANT INSERT ON results_arrival TO freeze_shipper;
GRANT SELECT ON results, results_rejected, results_hourly, results_pictures TO freeze_reader;

COMMIT;
