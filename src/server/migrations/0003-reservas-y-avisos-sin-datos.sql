-- Closes what let a teacher see or change more than her grants allow:
--
-- * Functions fix their search_path with the temporary schema last. Left
--   out, PostgreSQL looks up type names in the session's temporary schema
--   first, so a teacher's pg_temp.jsonb domain would have run her own code
--   inside the log's trigger, with the schema owner's rights.
-- * Teachers no longer write crudo, the exact bytes of an imported record:
--   the program shows them when set, and the log compares only the named
--   fields, so a change there would not have been in the log. Only the
--   import (the schema's owner) puts them, and any change of a field still
--   drops them.
-- * A record deleted and made again goes on from its last version instead
--   of starting at 1, so that a computer that loaded an older version is
--   told about the newer one.
-- * Notifications carry nothing: anyone may listen on a channel, so which
--   archivo and record changed is read under row security by those allowed.
-- * Who is editing which record is kept in reservas, under the same rules as
--   the records, instead of in advisory-lock keys, which pg_locks shows to
--   every role and anyone may take.
-- * An archivo remembers how many records its imported file had.
--
-- Every name is qualified and every comparison in a policy names
-- pg_catalog's operator, as in the migration before this one.

ALTER FUNCTION ludravenique.concedido(bigint, boolean) SET search_path = pg_catalog, pg_temp;
ALTER FUNCTION ludravenique.campos_de(ludravenique.registros) SET search_path = pg_catalog, pg_temp;

-- Rights on the record's fields only: crudo, the version and who/when are the server's.
REVOKE INSERT, UPDATE ON ludravenique.registros FROM ludravenique_docente;
GRANT INSERT (archivo, numero, nombre, edad, sexo, talla, peso, fecha, institucion, tipo, observaciones, puntos),
    UPDATE (nombre, edad, sexo, talla, peso, fecha, institucion, tipo, observaciones, puntos)
    ON ludravenique.registros TO ludravenique_docente;

CREATE OR REPLACE FUNCTION ludravenique.registros_antes()
    RETURNS trigger LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    NEW.modificado := now();
    NEW.modificado_por := session_user;
    IF TG_OP = 'INSERT' THEN
        -- After the versions the record had before it was deleted, read in
        -- the log (a teacher who may write an archivo may read its log).
        NEW.version := coalesce((SELECT max(c.version) FROM ludravenique.cambios c
                                 WHERE c.archivo = NEW.archivo AND c.numero = NEW.numero), 0) + 1;
        RETURN NEW;
    END IF;
    IF NEW.archivo <> OLD.archivo OR NEW.numero <> OLD.numero THEN
        RAISE EXCEPTION 'un registro no cambia de archivo ni de número';
    END IF;
    IF (NEW.nombre, NEW.edad, NEW.sexo, NEW.talla, NEW.peso, NEW.fecha, NEW.institucion, NEW.tipo,
        NEW.observaciones, NEW.puntos) IS DISTINCT FROM (OLD.nombre, OLD.edad, OLD.sexo, OLD.talla, OLD.peso,
        OLD.fecha, OLD.institucion, OLD.tipo, OLD.observaciones, OLD.puntos)
       AND NEW.crudo IS NOT DISTINCT FROM OLD.crudo THEN
        NEW.crudo := NULL;
    END IF;
    -- Counted by the server, so that every save is one version whoever writes it.
    NEW.version := OLD.version + 1;
    RETURN NEW;
END
$$;

-- The log of a save, as before; the notification only says that something
-- changed.
CREATE OR REPLACE FUNCTION ludravenique.registros_despues()
    RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    nombres constant pg_catalog.text[] := ARRAY['Nombre', 'Edad', 'Sexo', 'Talla', 'Peso', 'Fecha', 'Institucion',
                                                'Tipo', 'Observaciones'];
    -- The 9 named fields, then the 34 items.
    antes pg_catalog.text[] := CASE WHEN TG_OP = 'INSERT' THEN pg_catalog.array_fill(''::pg_catalog.text, ARRAY[43])
        ELSE ARRAY[OLD.nombre, OLD.edad, OLD.sexo, OLD.talla, OLD.peso, OLD.fecha, OLD.institucion, OLD.tipo,
                   OLD.observaciones] || OLD.puntos END;
    despues pg_catalog.text[] := CASE WHEN TG_OP = 'DELETE' THEN pg_catalog.array_fill(''::pg_catalog.text, ARRAY[43])
        ELSE ARRAY[NEW.nombre, NEW.edad, NEW.sexo, NEW.talla, NEW.peso, NEW.fecha, NEW.institucion, NEW.tipo,
                   NEW.observaciones] || NEW.puntos END;
    fila ludravenique.registros := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    nueva_version pg_catalog.int8 := CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE NEW.version END;
    diferencias pg_catalog.jsonb := '{}'::pg_catalog.jsonb;
BEGIN
    FOR i IN 1..43 LOOP
        -- Most saves leave the 34 items as they were.
        EXIT WHEN i = 10 AND antes[10:43] = despues[10:43];
        IF antes[i] IS DISTINCT FROM despues[i] THEN
            diferencias := diferencias || pg_catalog.jsonb_build_object(
                CASE WHEN i <= 9 THEN nombres[i] ELSE 'Punto' || (i - 9) END,
                pg_catalog.jsonb_build_array(antes[i], despues[i]));
        END IF;
    END LOOP;
    INSERT INTO ludravenique.cambios (archivo, numero, version, campos)
        VALUES (fila.archivo, fila.numero, nueva_version, diferencias);
    PERFORM pg_catalog.pg_notify('ludravenique_cambios', '');
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION ludravenique.registros_despues() FROM PUBLIC;

-- Whether the session `proceso` still holds the advisory lock `clave`: the
-- sign that its reservas are live. The key is a random number of the
-- session's, which tells nothing of any archivo; held by another session,
-- it does not count.
CREATE FUNCTION ludravenique.presente(proceso integer, clave bigint)
    RETURNS boolean LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (
        SELECT 1 FROM pg_catalog.pg_locks l
        WHERE l.locktype OPERATOR(pg_catalog.=) 'advisory' AND l.granted AND l.objsubid OPERATOR(pg_catalog.=) 1
          AND l.pid OPERATOR(pg_catalog.=) $1
          AND l.classid OPERATOR(pg_catalog.=) ($2 OPERATOR(pg_catalog.>>) 32)::pg_catalog.oid
          AND l.objid OPERATOR(pg_catalog.=) ($2 OPERATOR(pg_catalog.&) 4294967295)::pg_catalog.oid)
$$;

-- The records being edited, and by whom: one session at a time per record.
-- A row whose session is gone counts for nothing and is cleared by the next
-- one that wants the record.
CREATE TABLE ludravenique.reservas (
    archivo bigint NOT NULL REFERENCES ludravenique.archivos ON DELETE CASCADE,
    numero smallint NOT NULL CHECK (numero BETWEEN 1 AND 1000),
    quien name NOT NULL DEFAULT session_user,
    proceso integer NOT NULL DEFAULT pg_catalog.pg_backend_pid(),
    clave bigint NOT NULL,
    desde timestamptz NOT NULL DEFAULT pg_catalog.now(),
    PRIMARY KEY (archivo, numero)
);
GRANT SELECT ON ludravenique.reservas TO ludravenique_docente, ludravenique_director;
GRANT INSERT (archivo, numero, clave), DELETE ON ludravenique.reservas TO ludravenique_docente;
ALTER TABLE ludravenique.reservas ENABLE ROW LEVEL SECURITY;

CREATE POLICY director_lee ON ludravenique.reservas FOR SELECT TO ludravenique_director USING (true);
CREATE POLICY docente_lee ON ludravenique.reservas FOR SELECT TO ludravenique_docente
    USING (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c));
-- Only for this session, under its own key, on an archivo it may write.
CREATE POLICY docente_reserva ON ludravenique.reservas FOR INSERT TO ludravenique_docente
    WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c WHERE c.escritura)
                AND quien OPERATOR(pg_catalog.=) session_user
                AND proceso OPERATOR(pg_catalog.=) pg_catalog.pg_backend_pid()
                AND ludravenique.presente(proceso, clave));
-- Its own, or one whose session is gone.
CREATE POLICY docente_suelta ON ludravenique.reservas FOR DELETE TO ludravenique_docente
    USING (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c WHERE c.escritura)
           AND (proceso OPERATOR(pg_catalog.=) pg_catalog.pg_backend_pid()
                OR NOT ludravenique.presente(proceso, clave)));

-- Reserves the record for this session: nothing when it has it now, else
-- who has it. The session's key is taken at its first reserva.
CREATE FUNCTION ludravenique.reservar(archivo_id bigint, registro integer)
    RETURNS name LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    mi_clave bigint := NULLIF(pg_catalog.current_setting('ludravenique.clave', true), '')::bigint;
    quien_la_tiene name;
BEGIN
    IF mi_clave IS NULL OR NOT ludravenique.presente(pg_catalog.pg_backend_pid(), mi_clave) THEN
        LOOP
            mi_clave := 1 + pg_catalog.floor(pg_catalog.random() * 4611686018427387903)::bigint;
            EXIT WHEN pg_catalog.pg_try_advisory_lock(mi_clave);
        END LOOP;
        PERFORM pg_catalog.set_config('ludravenique.clave', mi_clave::text, false);
    END IF;
    DELETE FROM ludravenique.reservas r
        WHERE r.archivo = archivo_id AND r.numero = registro AND NOT ludravenique.presente(r.proceso, r.clave);
    INSERT INTO ludravenique.reservas (archivo, numero, clave) VALUES (archivo_id, registro, mi_clave)
        ON CONFLICT DO NOTHING;
    SELECT r.quien INTO quien_la_tiene FROM ludravenique.reservas r
        WHERE r.archivo = archivo_id AND r.numero = registro AND r.proceso <> pg_catalog.pg_backend_pid();
    RETURN quien_la_tiene;
END
$$;

-- Lets this session's reserva of the record go.
CREATE FUNCTION ludravenique.soltar(archivo_id bigint, registro integer)
    RETURNS void LANGUAGE sql
    SET search_path = pg_catalog, pg_temp
AS $$
    DELETE FROM ludravenique.reservas r
        WHERE r.archivo = $1 AND r.numero = $2 AND r.proceso = pg_catalog.pg_backend_pid()
$$;

-- How many records the imported file had; NULL for archivos imported before
-- this was kept, which come back as 1000.
ALTER TABLE ludravenique.archivos ADD COLUMN registros_del_archivo smallint
    CHECK (registros_del_archivo BETWEEN 0 AND 1000);
