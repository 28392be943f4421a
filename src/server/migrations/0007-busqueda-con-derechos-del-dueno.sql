-- The list's search and a child's history, found with the indexes.
--
-- Under row security the planner keeps a condition whose functions might
-- show what they read (LIKE, a regular expression, the fold) from running
-- before the policies, so it cannot look it up in an index: each search read
-- every row the user may read, and at a state's hundreds of archivos that is
-- slow. The functions below run with their owner's rights, past the
-- policies, and apply the same rules themselves, archivo by archivo: the
-- director reads every archivo; a teacher, those granted to a role she
-- belongs to; on the state's copy, a supervisor the archivos of the centres
-- granted to her. Nobody gets a row the policies would not let them read.
--
-- Who asks is the session's role, or the one it took with SET ROLE: inside a
-- function that runs with its owner's rights the current user is the owner.

-- The archivos the caller may read, named as the program shows them. For
-- the functions below only.
CREATE FUNCTION ludravenique.archivos_legibles()
    RETURNS TABLE (centro uuid, id bigint, de text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    quien oid;
    supervisor oid;
BEGIN
    SELECT r.oid INTO quien FROM pg_catalog.pg_roles r
        WHERE r.rolname = coalesce(nullif(pg_catalog.current_setting('role'), 'none'), session_user);
    IF quien IS NULL THEN
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = 'ludravenique_director'
               AND pg_catalog.pg_has_role(quien, r.oid, 'USAGE')) THEN
        RETURN QUERY SELECT x.centro, x.id, ludravenique.a_la_vista(x) FROM ludravenique.archivos x;
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = 'ludravenique_docente'
               AND pg_catalog.pg_has_role(quien, r.oid, 'USAGE')) THEN
        RETURN QUERY SELECT x.centro, x.id, ludravenique.a_la_vista(x) FROM ludravenique.archivos x
            WHERE x.id IN (SELECT p.archivo FROM ludravenique.permisos p
                           JOIN pg_catalog.pg_roles r ON r.rolname = p.rol
                           WHERE pg_catalog.pg_has_role(quien, r.oid, 'MEMBER'));
    END IF;
    -- Supervisors are the state's copy's alone, and so is their table.
    SELECT r.oid INTO supervisor FROM pg_catalog.pg_roles r WHERE r.rolname = 'ludravenique_supervisor';
    IF supervisor IS NOT NULL AND pg_catalog.to_regclass('ludravenique.supervisiones') IS NOT NULL
       AND pg_catalog.pg_has_role(quien, supervisor, 'USAGE') THEN
        RETURN QUERY EXECUTE
            'SELECT x.centro, x.id, ludravenique.a_la_vista(x) FROM ludravenique.archivos x
             WHERE x.centro IN (SELECT s.centro FROM ludravenique.supervisiones s
                                JOIN pg_catalog.pg_roles r ON r.rolname = s.rol
                                WHERE pg_catalog.pg_has_role($1, r.oid, ''MEMBER''))'
            USING quien;
    END IF;
END
$$;
REVOKE ALL ON FUNCTION ludravenique.archivos_legibles() FROM PUBLIC;

-- A page of the records of the archivos the caller may read, but the one
-- open, whose texts hold `buscado` where a word starts, whatever its case
-- and accents, in the order of the archivos' names and the record numbers:
-- `cuantos` rows from the `desde`-th. The typed text is folded as the
-- column is, then taken literally.
--
-- Two ways to the same rows: a text found in few records is looked up in the
-- trigram index and its rows sorted; one found in many (the first letters
-- typed) walks the archivos in order and stops once the page is full, rather
-- than sorting a large part of every archivo for a page of it.
CREATE FUNCTION ludravenique.buscar(abierto_centro uuid, abierto_archivo bigint, buscado text, desde integer,
                                    cuantos integer)
    RETURNS TABLE (de text, numero smallint, nombre text, edad text, sexo text, talla text, peso text, fecha text,
                   institucion text, tipo text, observaciones text, puntos text, crudo bytea, evaluado date)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    plegado text := ludravenique.plegado(buscado);
    como text;
    patron text;
    hallados integer;
    saltar integer := greatest(desde, 0);
    faltan integer := greatest(cuantos, 0);
    centros uuid[];
    ids bigint[];
    nombres text[];
    i integer;
    f record;
BEGIN
    IF plegado IS NULL OR plegado = '' OR faltan = 0 THEN
        RETURN;
    END IF;
    como := '%' || replace(replace(replace(plegado, '\', '\\'), '%', '\%'), '_', '\_') || '%';
    patron := '(^|[^[:alnum:]])' || regexp_replace(plegado, '([^[:alnum:] ])', '\\\1', 'g');
    SELECT array_agg(l.centro ORDER BY l.de, l.centro, l.id), array_agg(l.id ORDER BY l.de, l.centro, l.id),
           array_agg(l.de ORDER BY l.de, l.centro, l.id)
        INTO centros, ids, nombres
        FROM (SELECT DISTINCT * FROM ludravenique.archivos_legibles()) l
        WHERE NOT (l.centro = abierto_centro AND l.id = abierto_archivo);
    IF centros IS NULL THEN
        RETURN;
    END IF;
    -- Planned with the patterns themselves (EXECUTE), so that the trigram index is used.
    EXECUTE 'SELECT count(*) FROM (SELECT 1 FROM ludravenique.registros r WHERE r.busqueda LIKE $1
             AND r.busqueda ~ $2 AND (r.centro, r.archivo) IN (SELECT * FROM unnest($3, $4)) LIMIT 2000) s'
        INTO hallados USING como, patron, centros, ids;
    IF hallados < 2000 THEN
        RETURN QUERY EXECUTE
            'SELECT a.de, r.numero, r.nombre, r.edad, r.sexo, r.talla, r.peso, r.fecha, r.institucion, r.tipo,
                    r.observaciones, pg_catalog.array_to_json(r.puntos)::text, r.crudo, r.evaluado
             FROM ludravenique.registros r JOIN unnest($5, $6, $7) WITH ORDINALITY AS a(centro, id, de, orden)
               ON a.centro = r.centro AND a.id = r.archivo
             WHERE r.busqueda LIKE $1 AND r.busqueda ~ $2 ORDER BY a.orden, r.numero LIMIT $3 OFFSET $4'
            USING como, patron, faltan, saltar, centros, ids, nombres;
        RETURN;
    END IF;
    FOR i IN 1 .. cardinality(ids) LOOP
        FOR f IN EXECUTE
            'SELECT r.numero, r.nombre, r.edad, r.sexo, r.talla, r.peso, r.fecha, r.institucion, r.tipo,
                    r.observaciones, pg_catalog.array_to_json(r.puntos)::text AS puntos, r.crudo, r.evaluado
             FROM ludravenique.registros r WHERE r.centro = $1 AND r.archivo = $2
               AND r.busqueda LIKE $3 AND r.busqueda ~ $4 ORDER BY r.numero'
            USING centros[i], ids[i], como, patron LOOP
            IF saltar > 0 THEN
                saltar := saltar - 1;
                CONTINUE;
            END IF;
            de := nombres[i];
            numero := f.numero;
            nombre := f.nombre;
            edad := f.edad;
            sexo := f.sexo;
            talla := f.talla;
            peso := f.peso;
            fecha := f.fecha;
            institucion := f.institucion;
            tipo := f.tipo;
            observaciones := f.observaciones;
            puntos := f.puntos;
            crudo := f.crudo;
            evaluado := f.evaluado;
            RETURN NEXT;
            faltan := faltan - 1;
            IF faltan = 0 THEN
                RETURN;
            END IF;
        END LOOP;
    END LOOP;
END
$$;

-- A child's name as the history tells children apart: folded, without any blank.
CREATE INDEX registros_nino ON ludravenique.registros
    ((pg_catalog.replace(ludravenique.plegado(nombre), ' ', '')));

-- The records of the archivos the caller may read, but the one open, of the
-- child so named (folded, without any blank), in the order of the archivos'
-- names and the record numbers. The program tells them apart further by the
-- birth date, however it was typed.
CREATE FUNCTION ludravenique.del_nino(abierto_centro uuid, abierto_archivo bigint, nombre_buscado text)
    RETURNS TABLE (de text, numero smallint, nombre text, edad text, sexo text, talla text, peso text, fecha text,
                   institucion text, tipo text, observaciones text, puntos text, crudo bytea, evaluado date)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY EXECUTE
        'WITH a AS MATERIALIZED (SELECT DISTINCT * FROM ludravenique.archivos_legibles())
         SELECT a.de, r.numero, r.nombre, r.edad, r.sexo, r.talla, r.peso, r.fecha, r.institucion, r.tipo,
                r.observaciones, pg_catalog.array_to_json(r.puntos)::text, r.crudo, r.evaluado
         FROM ludravenique.registros r JOIN a ON a.centro = r.centro AND a.id = r.archivo
         WHERE NOT (r.centro = $1 AND r.archivo = $2)
           AND pg_catalog.replace(ludravenique.plegado(r.nombre), '' '', '''') = $3
         ORDER BY a.de, r.numero'
        USING abierto_centro, abierto_archivo,
              pg_catalog.replace(coalesce(ludravenique.plegado(nombre_buscado), ''), ' ', '');
END
$$;

REVOKE ALL ON FUNCTION ludravenique.buscar(uuid, bigint, text, integer, integer),
    ludravenique.del_nino(uuid, bigint, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION ludravenique.buscar(uuid, bigint, text, integer, integer),
    ludravenique.del_nino(uuid, bigint, text) TO ludravenique_docente, ludravenique_director;
-- The state's supervisors, where the group is there (a copy made before this).
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'ludravenique_supervisor') THEN
        GRANT EXECUTE ON FUNCTION ludravenique.buscar(uuid, bigint, text, integer, integer),
            ludravenique.del_nino(uuid, bigint, text) TO ludravenique_supervisor;
    END IF;
END
$$;
