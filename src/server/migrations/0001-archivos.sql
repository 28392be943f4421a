-- The first schema: named sets of evaluations (archivos), their 1000 numbered
-- records, who may read or write each set, and the log of every change.
-- Applied by the program's schema command inside one transaction, after it
-- has made the schema ludravenique and its table esquema_version.

-- The two groups a centre's roles join: teachers work on the archivos granted
-- to them (or to a group they belong to); directors read every archivo.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'ludravenique_docente') THEN
        CREATE ROLE ludravenique_docente NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'ludravenique_director') THEN
        CREATE ROLE ludravenique_director NOLOGIN;
    END IF;
END
$$;

REVOKE ALL ON SCHEMA ludravenique FROM PUBLIC;
GRANT USAGE ON SCHEMA ludravenique TO ludravenique_docente, ludravenique_director;

CREATE TABLE ludravenique.archivos (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    nombre text NOT NULL UNIQUE CHECK (btrim(nombre) <> '' AND length(nombre) <= 200),
    creado timestamptz NOT NULL DEFAULT now(),
    creado_por name NOT NULL DEFAULT session_user
);

-- A role (a teacher's own, or a group such as a school's) and what it may do
-- with one archivo. Only the schema's owner changes grants.
CREATE TABLE ludravenique.permisos (
    archivo bigint NOT NULL REFERENCES ludravenique.archivos ON DELETE CASCADE,
    rol name NOT NULL,
    escritura boolean NOT NULL DEFAULT true,
    PRIMARY KEY (archivo, rol)
);

-- Whether the current role, through any role it belongs to, holds a grant on
-- the archivo (one that allows writing, when asked). A role that was dropped
-- since its grant matches nobody.
CREATE FUNCTION ludravenique.concedido(archivo bigint, para_escribir boolean)
    RETURNS boolean LANGUAGE sql STABLE
    SET search_path = pg_catalog
AS $$
    SELECT EXISTS (
        SELECT 1
        FROM ludravenique.permisos p
        JOIN pg_catalog.pg_roles r ON r.rolname = p.rol
        WHERE p.archivo = $1 AND (p.escritura OR NOT $2)
          AND pg_catalog.pg_has_role(current_user, r.oid, 'MEMBER'))
$$;

-- One record of an archivo: the 43 fields of the 233-byte record as text,
-- without the blanks that pad them to their widths (put back on the way out).
-- crudo keeps the record's exact bytes only when those fields cannot give them
-- back (a field with NULs or odd padding, from a file written elsewhere); any
-- change of a field drops it. A record never filled has no row.
CREATE TABLE ludravenique.registros (
    archivo bigint NOT NULL REFERENCES ludravenique.archivos ON DELETE CASCADE,
    numero smallint NOT NULL CHECK (numero BETWEEN 1 AND 1000),
    version bigint NOT NULL DEFAULT 1,
    nombre text NOT NULL DEFAULT '' CHECK (length(nombre) <= 30),
    edad text NOT NULL DEFAULT '' CHECK (length(edad) <= 5),
    sexo text NOT NULL DEFAULT '' CHECK (length(sexo) <= 10),
    talla text NOT NULL DEFAULT '' CHECK (length(talla) <= 5),
    peso text NOT NULL DEFAULT '' CHECK (length(peso) <= 5),
    fecha text NOT NULL DEFAULT '' CHECK (length(fecha) <= 10),
    institucion text NOT NULL DEFAULT '' CHECK (length(institucion) <= 25),
    tipo text NOT NULL DEFAULT '' CHECK (length(tipo) <= 25),
    observaciones text NOT NULL DEFAULT '' CHECK (length(observaciones) <= 50),
    -- Items 1 to 34, two characters each.
    puntos text[] NOT NULL DEFAULT array_fill(''::text, ARRAY[34])
        CHECK (array_ndims(puntos) = 1 AND cardinality(puntos) = 34 AND array_lower(puntos, 1) = 1
               AND NOT (puntos && ARRAY[NULL::text])),
    crudo bytea CHECK (crudo IS NULL OR length(crudo) = 233),
    modificado timestamptz NOT NULL DEFAULT now(),
    modificado_por name NOT NULL DEFAULT session_user,
    PRIMARY KEY (archivo, numero)
);

CREATE FUNCTION ludravenique.registros_antes()
    RETURNS trigger LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
BEGIN
    NEW.modificado := now();
    NEW.modificado_por := session_user;
    IF TG_OP = 'INSERT' THEN
        NEW.version := 1;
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

CREATE TRIGGER registros_antes BEFORE INSERT OR UPDATE ON ludravenique.registros
    FOR EACH ROW EXECUTE FUNCTION ludravenique.registros_antes();

-- Every save of a record: who (the server's role), when, and each field that
-- changed, {"Nombre": ["antes", "después"], "Punto3": ["0", "1"]}.
CREATE TABLE ludravenique.cambios (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    archivo bigint NOT NULL REFERENCES ludravenique.archivos ON DELETE CASCADE,
    numero smallint NOT NULL,
    version bigint,
    quien name NOT NULL DEFAULT session_user,
    cuando timestamptz NOT NULL DEFAULT now(),
    campos jsonb NOT NULL
);
CREATE INDEX cambios_registro ON ludravenique.cambios (archivo, numero, id);

-- The fields of a row as a JSON object keyed by the record's field names.
CREATE FUNCTION ludravenique.campos_de(r ludravenique.registros)
    RETURNS jsonb LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog
AS $$
    SELECT jsonb_build_object('Nombre', r.nombre, 'Edad', r.edad, 'Sexo', r.sexo, 'Talla', r.talla,
                              'Peso', r.peso, 'Fecha', r.fecha, 'Institucion', r.institucion, 'Tipo', r.tipo,
                              'Observaciones', r.observaciones)
        || (SELECT jsonb_object_agg('Punto' || i, r.puntos[i]) FROM generate_series(1, 34) AS i)
$$;

-- Writes the log and tells the listening programs. It runs as the schema's
-- owner: teachers may read the log of their archivos but not write it.
CREATE FUNCTION ludravenique.registros_despues()
    RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    antes jsonb := CASE WHEN TG_OP = 'INSERT' THEN '{}'::jsonb ELSE ludravenique.campos_de(OLD) END;
    despues jsonb := CASE WHEN TG_OP = 'DELETE' THEN '{}'::jsonb ELSE ludravenique.campos_de(NEW) END;
    fila ludravenique.registros := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    diferencias jsonb;
BEGIN
    -- A record that appears or goes counts as empty fields on its other side.
    SELECT coalesce(jsonb_object_agg(k, jsonb_build_array(coalesce(antes -> k, '""'), coalesce(despues -> k, '""'))),
                    '{}'::jsonb)
        INTO diferencias
        FROM (SELECT jsonb_object_keys(antes) UNION SELECT jsonb_object_keys(despues)) AS claves(k)
        WHERE coalesce(antes -> k, '""') IS DISTINCT FROM coalesce(despues -> k, '""');
    INSERT INTO ludravenique.cambios (archivo, numero, version, campos)
        VALUES (fila.archivo, fila.numero, CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE NEW.version END, diferencias);
    PERFORM pg_notify('ludravenique_cambios',
                      json_build_object('archivo', fila.archivo, 'numero', fila.numero,
                                        'version', CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE NEW.version END,
                                        'quien', session_user)::text);
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION ludravenique.registros_despues() FROM PUBLIC;

CREATE TRIGGER registros_despues AFTER INSERT OR UPDATE OR DELETE ON ludravenique.registros
    FOR EACH ROW EXECUTE FUNCTION ludravenique.registros_despues();

-- What each group may touch; which rows, the policies below decide.
GRANT SELECT ON ludravenique.esquema_version, ludravenique.archivos, ludravenique.permisos,
    ludravenique.registros, ludravenique.cambios TO ludravenique_docente, ludravenique_director;
GRANT INSERT, UPDATE, DELETE ON ludravenique.registros TO ludravenique_docente;

ALTER TABLE ludravenique.archivos ENABLE ROW LEVEL SECURITY;
ALTER TABLE ludravenique.permisos ENABLE ROW LEVEL SECURITY;
ALTER TABLE ludravenique.registros ENABLE ROW LEVEL SECURITY;
ALTER TABLE ludravenique.cambios ENABLE ROW LEVEL SECURITY;

CREATE POLICY director_lee ON ludravenique.archivos FOR SELECT TO ludravenique_director USING (true);
CREATE POLICY director_lee ON ludravenique.permisos FOR SELECT TO ludravenique_director USING (true);
CREATE POLICY director_lee ON ludravenique.registros FOR SELECT TO ludravenique_director USING (true);
CREATE POLICY director_lee ON ludravenique.cambios FOR SELECT TO ludravenique_director USING (true);

CREATE POLICY docente_ve_sus_permisos ON ludravenique.permisos FOR SELECT TO ludravenique_docente
    USING (EXISTS (SELECT 1 FROM pg_catalog.pg_roles r
                   WHERE r.rolname = permisos.rol AND pg_catalog.pg_has_role(current_user, r.oid, 'MEMBER')));
CREATE POLICY docente_lee ON ludravenique.archivos FOR SELECT TO ludravenique_docente
    USING (ludravenique.concedido(id, false));
CREATE POLICY docente_lee ON ludravenique.registros FOR SELECT TO ludravenique_docente
    USING (ludravenique.concedido(archivo, false));
CREATE POLICY docente_lee ON ludravenique.cambios FOR SELECT TO ludravenique_docente
    USING (ludravenique.concedido(archivo, false));
CREATE POLICY docente_agrega ON ludravenique.registros FOR INSERT TO ludravenique_docente
    WITH CHECK (ludravenique.concedido(archivo, true));
CREATE POLICY docente_cambia ON ludravenique.registros FOR UPDATE TO ludravenique_docente
    USING (ludravenique.concedido(archivo, true)) WITH CHECK (ludravenique.concedido(archivo, true));
CREATE POLICY docente_borra ON ludravenique.registros FOR DELETE TO ludravenique_docente
    USING (ludravenique.concedido(archivo, true));
