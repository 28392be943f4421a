-- The centre's identity in every key, so that the archivos of many centres
-- can live side by side in the state's copy, and what the centre publishes
-- for it.
--
-- Each centre's server has one row in centros: a random id made here, once,
-- and a name its administrator may change (the database's name until then).
-- Every row of every table carries that id, put by the column's default, so
-- that the program and the teachers never give it. A subscriber copies rows
-- as they are and cannot add a column of its own: the id has to travel in
-- the row. Names of archivos are unique within a centre.
--
-- Every name is qualified and every comparison in a policy names
-- pg_catalog's operator, as in the migrations before this one.

CREATE TABLE ludravenique.centros (
    id uuid PRIMARY KEY DEFAULT pg_catalog.gen_random_uuid(),
    nombre text NOT NULL CHECK (pg_catalog.btrim(nombre) OPERATOR(pg_catalog.<>) ''
                                AND pg_catalog.length(nombre) OPERATOR(pg_catalog.<=) 200)
);
-- One row on a centre's server; the state's copy drops this to gather them all.
CREATE UNIQUE INDEX centros_uno ON ludravenique.centros ((true));
INSERT INTO ludravenique.centros (nombre) VALUES (pg_catalog.current_database());
GRANT SELECT ON ludravenique.centros TO ludravenique_docente, ludravenique_director;

-- This server's centre: the default of every row's centro.
CREATE FUNCTION ludravenique.este_centro()
    RETURNS uuid LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT c.id FROM ludravenique.centros c
$$;

-- The keys that named an archivo by its number alone go, with the foreign
-- keys that pointed at them.
ALTER TABLE ludravenique.permisos DROP CONSTRAINT permisos_archivo_fkey;
ALTER TABLE ludravenique.registros DROP CONSTRAINT registros_archivo_fkey;
ALTER TABLE ludravenique.cambios DROP CONSTRAINT cambios_archivo_fkey;
ALTER TABLE ludravenique.reservas DROP CONSTRAINT reservas_archivo_fkey;
ALTER TABLE ludravenique.archivos DROP CONSTRAINT archivos_pkey;
ALTER TABLE ludravenique.archivos DROP CONSTRAINT archivos_nombre_key;
ALTER TABLE ludravenique.permisos DROP CONSTRAINT permisos_pkey;
ALTER TABLE ludravenique.registros DROP CONSTRAINT registros_pkey;
ALTER TABLE ludravenique.cambios DROP CONSTRAINT cambios_pkey;
ALTER TABLE ludravenique.reservas DROP CONSTRAINT reservas_pkey;

ALTER TABLE ludravenique.archivos
    ADD COLUMN centro uuid NOT NULL DEFAULT ludravenique.este_centro() REFERENCES ludravenique.centros;
ALTER TABLE ludravenique.permisos ADD COLUMN centro uuid NOT NULL DEFAULT ludravenique.este_centro();
ALTER TABLE ludravenique.registros ADD COLUMN centro uuid NOT NULL DEFAULT ludravenique.este_centro();
ALTER TABLE ludravenique.cambios ADD COLUMN centro uuid NOT NULL DEFAULT ludravenique.este_centro();
ALTER TABLE ludravenique.reservas ADD COLUMN centro uuid NOT NULL DEFAULT ludravenique.este_centro();

ALTER TABLE ludravenique.archivos ADD PRIMARY KEY (centro, id), ADD UNIQUE (centro, nombre);
ALTER TABLE ludravenique.permisos ADD PRIMARY KEY (centro, archivo, rol),
    ADD FOREIGN KEY (centro, archivo) REFERENCES ludravenique.archivos ON DELETE CASCADE;
ALTER TABLE ludravenique.registros ADD PRIMARY KEY (centro, archivo, numero),
    ADD FOREIGN KEY (centro, archivo) REFERENCES ludravenique.archivos ON DELETE CASCADE;
ALTER TABLE ludravenique.cambios ADD PRIMARY KEY (centro, id),
    ADD FOREIGN KEY (centro, archivo) REFERENCES ludravenique.archivos ON DELETE CASCADE;
ALTER TABLE ludravenique.reservas ADD PRIMARY KEY (centro, archivo, numero),
    ADD FOREIGN KEY (centro, archivo) REFERENCES ludravenique.archivos ON DELETE CASCADE;

-- An archivo's name as the program shows and asks for it: on a centre's
-- server its own name; the state's copy adds its centre's.
CREATE FUNCTION ludravenique.a_la_vista(a ludravenique.archivos)
    RETURNS text LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.nombre
$$;

-- What the state's server subscribes to: the centre, its archivos, their
-- evaluations (with their dates) and their log. Grants and who is editing
-- what stay at the centre; emptying a table whole is not passed on.
CREATE PUBLICATION ludravenique_estado
    FOR TABLE ludravenique.centros, ludravenique.archivos, ludravenique.registros, ludravenique.cambios
    WITH (publish = 'insert, update, delete');
