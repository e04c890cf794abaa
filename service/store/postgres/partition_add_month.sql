-- Adds a month to a shots table partitioned by partition_by_month.sql, as
-- shots_YYYY_MM, moving into it the shots of that month that wait in the
-- default partition shots_other (PostgreSQL refuses a new month while
-- shots_other holds shots of it). A monthly job runs it ahead of each
-- month, with the instances running; for a month that has begun already,
-- its shots so far are moved the same way:
--     psql "postgresql://USER@HOST:PORT/DATABASE" -v ON_ERROR_STOP=1 -v month=2027-03 -f partition_add_month.sql
--
-- The move keeps the per-day and per-hour sums (bay_days, bay_hours) as
-- they are: the moved shots were counted when they arrived and are still
-- there. Deleting them from shots_other fires the trigger that takes shots
-- out of the sums, and nothing would put them back (inserting into the new
-- table and attaching it fire no trigger of shots), so each trigger of
-- shots_other that is on, row or statement, is off for the move and on
-- again, as it was, before the commit. Turning a trigger off is part of the
-- transaction: no other session sees it off, and a post of a shot bound for
-- shots_other waits for the commit and is counted then.

BEGIN;

-- The month as psql quoted it, for the block below (psql does not
-- substitute inside it).
SELECT set_config('hlx.add_month', :'month', true);

DO $$
DECLARE
    month_text text := current_setting('hlx.add_month');
    first timestamp;
    next timestamp;
    part text;
    first_ms bigint;
    next_ms bigint;
    names text[];
    states text[];
BEGIN
    IF month_text !~ '^[0-9]{4}-(0[1-9]|1[0-2])$' THEN
        RAISE EXCEPTION 'month must be YYYY-MM, not %', month_text;
    END IF;
    first := to_date(month_text || '-01', 'YYYY-MM-DD')::timestamp;
    next := first + interval '1 month';
    part := 'shots_' || to_char(first, 'YYYY_MM');
    first_ms := (extract(epoch FROM first) * 1000)::bigint;
    next_ms := (extract(epoch FROM next) * 1000)::bigint;

    -- The month's shots stay where they are until the commit.
    LOCK TABLE shots_other IN EXCLUSIVE MODE;
    EXECUTE format('CREATE TABLE %I (LIKE shots INCLUDING ALL)', part);

    -- Each trigger that is on, with how (origin, always, replica); a
    -- constraint's own triggers (none today) are left alone.
    SELECT coalesce(array_agg(tgname::text), '{}'), coalesce(array_agg(tgenabled::text), '{}')
    INTO names, states
    FROM pg_trigger
    WHERE tgrelid = 'shots_other'::regclass AND tgenabled <> 'D' AND tgconstraint = 0;
    FOR i IN 1..cardinality(names) LOOP
        EXECUTE format('ALTER TABLE shots_other DISABLE TRIGGER %I', names[i]);
    END LOOP;
    EXECUTE format('WITH moved AS (DELETE FROM shots_other WHERE received_ms >= %s AND '
                   'received_ms < %s RETURNING *) INSERT INTO %I SELECT * FROM moved',
                   first_ms, next_ms, part);
    FOR i IN 1..cardinality(names) LOOP
        EXECUTE format('ALTER TABLE shots_other ENABLE %s TRIGGER %I',
                       CASE states[i] WHEN 'A' THEN 'ALWAYS' WHEN 'R' THEN 'REPLICA' ELSE '' END,
                       names[i]);
    END LOOP;

    -- Attaching gives the new month the triggers of shots (so later shots
    -- of it are counted) and fires none.
    EXECUTE format('ALTER TABLE shots ATTACH PARTITION %I FOR VALUES FROM (%s) TO (%s)',
                   part, first_ms, next_ms);
END
$$;

COMMIT;
