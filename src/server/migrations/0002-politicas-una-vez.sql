-- The same rights as before, in a form the planner works out once per
-- statement instead of once per row, and a change log that builds its JSON
-- only for the fields a save changed.
--
-- A policy that calls ludravenique.concedido(archivo, …) runs that function
-- for every row it looks at: the function fixes its search_path, so it cannot
-- be folded into the query. A teacher reading the 1000 records of an archivo
-- paid for it 1000 times, and every save twice. The policies below compare
-- the archivo with the set of archivos granted to the current role, a
-- subquery that does not depend on the row and is computed once (then looked
-- up by hash). The grants it reads are those the role may see under the
-- permisos table's own policies: for a teacher, the grants of the roles they
-- belong to, which is exactly the condition the subquery asks for anyway.
--
-- Every name is qualified and every comparison names pg_catalog's operator,
-- so that what the administrator's search_path holds when this runs cannot
-- change what the policies mean.

-- The grants of the current role, through any role it belongs to; a role
-- dropped since its grant matches nobody. Read with the reader's rights: the
-- view's owner would see every grant.
CREATE VIEW ludravenique.concedidos WITH (security_invoker = true) AS
    SELECT p.archivo, p.escritura
    FROM ludravenique.permisos p
    JOIN pg_catalog.pg_roles r ON r.rolname OPERATOR(pg_catalog.=) p.rol
    WHERE pg_catalog.pg_has_role(CURRENT_USER, r.oid, 'MEMBER');
GRANT SELECT ON ludravenique.concedidos TO ludravenique_docente, ludravenique_director;

DROP POLICY docente_lee ON ludravenique.archivos;
DROP POLICY docente_lee ON ludravenique.registros;
DROP POLICY docente_lee ON ludravenique.cambios;
DROP POLICY docente_agrega ON ludravenique.registros;
DROP POLICY docente_cambia ON ludravenique.registros;
DROP POLICY docente_borra ON ludravenique.registros;

CREATE POLICY docente_lee ON ludravenique.archivos FOR SELECT TO ludravenique_docente
    USING (id OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c));
CREATE POLICY docente_lee ON ludravenique.registros FOR SELECT TO ludravenique_docente
    USING (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c));
CREATE POLICY docente_lee ON ludravenique.cambios FOR SELECT TO ludravenique_docente
    USING (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c));
CREATE POLICY docente_agrega ON ludravenique.registros FOR INSERT TO ludravenique_docente
    WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c
                                                    WHERE c.escritura));
CREATE POLICY docente_cambia ON ludravenique.registros FOR UPDATE TO ludravenique_docente
    USING (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c WHERE c.escritura))
    WITH CHECK (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c
                                                    WHERE c.escritura));
CREATE POLICY docente_borra ON ludravenique.registros FOR DELETE TO ludravenique_docente
    USING (archivo OPERATOR(pg_catalog.=) ANY (SELECT c.archivo FROM ludravenique.concedidos c WHERE c.escritura));

-- The log of a save: for each of the 43 fields whose text differs,
-- {"Campo": ["antes", "después"]}; a record that appears or goes counts as
-- empty fields on its other side. The same object as before, but the fields
-- are compared as text and only those that changed become JSON.
CREATE OR REPLACE FUNCTION ludravenique.registros_despues()
    RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    nombres constant text[] := ARRAY['Nombre', 'Edad', 'Sexo', 'Talla', 'Peso', 'Fecha', 'Institucion', 'Tipo',
                                     'Observaciones'];
    -- The 9 named fields, then the 34 items.
    antes text[] := CASE WHEN TG_OP = 'INSERT' THEN array_fill(''::text, ARRAY[43])
        ELSE ARRAY[OLD.nombre, OLD.edad, OLD.sexo, OLD.talla, OLD.peso, OLD.fecha, OLD.institucion, OLD.tipo,
                   OLD.observaciones] || OLD.puntos END;
    despues text[] := CASE WHEN TG_OP = 'DELETE' THEN array_fill(''::text, ARRAY[43])
        ELSE ARRAY[NEW.nombre, NEW.edad, NEW.sexo, NEW.talla, NEW.peso, NEW.fecha, NEW.institucion, NEW.tipo,
                   NEW.observaciones] || NEW.puntos END;
    fila ludravenique.registros := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    nueva_version bigint := CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE NEW.version END;
    diferencias jsonb := '{}'::jsonb;
BEGIN
    FOR i IN 1..43 LOOP
        -- Most saves leave the 34 items as they were.
        EXIT WHEN i = 10 AND antes[10:43] = despues[10:43];
        IF antes[i] IS DISTINCT FROM despues[i] THEN
            diferencias := diferencias || jsonb_build_object(CASE WHEN i <= 9 THEN nombres[i] ELSE 'Punto' || (i - 9) END,
                                                             jsonb_build_array(antes[i], despues[i]));
        END IF;
    END LOOP;
    INSERT INTO ludravenique.cambios (archivo, numero, version, campos)
        VALUES (fila.archivo, fila.numero, nueva_version, diferencias);
    PERFORM pg_notify('ludravenique_cambios',
                      json_build_object('archivo', fila.archivo, 'numero', fila.numero, 'version', nueva_version,
                                        'quien', session_user)::text);
    RETURN NULL;
END
$$;
