-- Turns the shot store's `shots` table into one partitioned by month of
-- received_ms (UTC), for a database that keeps years of shots: reads of a
-- time range touch only its months, and an old month is dropped or archived
-- whole (DROP TABLE, or ALTER TABLE shots DETACH PARTITION). Neither fires
-- the trigger that keeps the per-day and per-hour sums: in the same
-- transaction, delete that month's rows of bay_days (day is days since 1970,
-- UTC) and of bay_hours (hour is hours since 1970), e.g.
--     DELETE FROM bay_days WHERE day >= <first ms> / 86400000 AND day < <end ms> / 86400000;
--     DELETE FROM bay_hours WHERE hour >= <first ms> / 3600000 AND hour < <end ms> / 3600000;
--
-- Run it once, on a database at shot store schema version 5, 6 or 7, with every
-- shot-service instance stopped: it locks the table and copies every row.
--     psql "postgresql://USER@HOST:PORT/DATABASE" -v ON_ERROR_STOP=1 -f partition_by_month.sql
--
-- What it makes:
--   shots_before     every shot before the current month
--   shots_YYYY_MM    the current month and the next
--   shots_other      the default partition: a shot of a month that has no
--                    partition lands here instead of failing
-- The primary key becomes (id, received_ms), as a partitioned table needs;
-- ids still come from one sequence, so they stay unique and increasing.
--
-- Adding a month: partition_add_month.sql creates it, a monthly job running
-- it ahead of each month; it also moves the shots of that month that
-- shots_other took meanwhile (PostgreSQL refuses a new month while they are
-- there), and keeps the sums as they are while it moves them.

BEGIN;

LOCK TABLE shots IN ACCESS EXCLUSIVE MODE;
ALTER TABLE shots RENAME TO shots_unpartitioned;
ALTER INDEX shots_pkey RENAME TO shots_unpartitioned_pkey;
ALTER INDEX shots_repeat_check RENAME TO shots_unpartitioned_repeat_check;
ALTER INDEX shots_by_bay RENAME TO shots_unpartitioned_by_bay;
ALTER INDEX shots_flight_unset RENAME TO shots_unpartitioned_flight_unset;
ALTER INDEX shots_by_time RENAME TO shots_unpartitioned_by_time;
ALTER INDEX shots_by_kind RENAME TO shots_unpartitioned_by_kind;

-- The same columns (with their collations), no identity: a partitioned
-- table of PostgreSQL 15 cannot have one; a sequence gives the ids instead.
CREATE TABLE shots (LIKE shots_unpartitioned INCLUDING DEFAULTS)
    PARTITION BY RANGE (received_ms);
ALTER TABLE shots ADD PRIMARY KEY (id, received_ms);
CREATE INDEX shots_repeat_check ON shots ("DeviceSerialNumber", body_fingerprint, received_ms);
CREATE INDEX shots_by_bay ON shots (coalesce(bay, "DeviceSerialNumber"), received_ms, repeat_of);
CREATE INDEX shots_flight_unset ON shots (id) WHERE flight_model IS NULL;
CREATE INDEX shots_by_time ON shots (received_ms);
CREATE INDEX shots_by_kind ON shots ((coalesce("ShotType" = 'Putt', FALSE)), id);

DO $$
DECLARE
    month timestamp := date_trunc('month', now() AT TIME ZONE 'UTC');
    next timestamp;
BEGIN
    EXECUTE format('CREATE TABLE shots_before PARTITION OF shots FOR VALUES FROM (MINVALUE) TO (%s)',
                   (extract(epoch FROM month) * 1000)::bigint);
    FOR i IN 1..2 LOOP
        next := month + interval '1 month';
        EXECUTE format('CREATE TABLE %I PARTITION OF shots FOR VALUES FROM (%s) TO (%s)',
                       'shots_' || to_char(month, 'YYYY_MM'),
                       (extract(epoch FROM month) * 1000)::bigint,
                       (extract(epoch FROM next) * 1000)::bigint);
        month := next;
    END LOOP;
END
$$;
CREATE TABLE shots_other PARTITION OF shots DEFAULT;

INSERT INTO shots SELECT * FROM shots_unpartitioned;
DROP TABLE shots_unpartitioned;

-- The sums (bay_days, bay_hours) already count the copied shots: the
-- triggers that keep them come back only now, so the copy is not counted
-- twice.
CREATE TRIGGER bay_sums_change AFTER UPDATE OR DELETE ON shots FOR EACH ROW
    EXECUTE FUNCTION hlx_bay_sums_change();
CREATE TRIGGER bay_sums_add AFTER INSERT ON shots REFERENCING NEW TABLE AS added
    FOR EACH STATEMENT EXECUTE FUNCTION hlx_bay_sums_add();

CREATE SEQUENCE shots_id_seq AS BIGINT OWNED BY shots.id;
SELECT setval('shots_id_seq', coalesce(max(id), 0) + 1, false) FROM shots;
ALTER TABLE shots ALTER COLUMN id SET DEFAULT nextval('shots_id_seq');

COMMIT;
