-- What a search typed in the list meets, kept by the server so that it asks
-- for the matching rows only, a page at a time.
--
-- The evaluation's texts folded as the program folds them: lower case,
-- accents off, blanks made one. The letters are the ones the data file can
-- hold, so the fold needs no extension. It is a generated column: the
-- state's copy computes its own from the rows its subscriptions bring, as
-- the centre does (a publication does not carry generated columns).

CREATE FUNCTION ludravenique.plegado(t text)
    RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.btrim(pg_catalog.regexp_replace(pg_catalog.lower(pg_catalog.translate(t,
        'ÀÁÂÃÄÅàáâãäåÈÉÊËèéêëÌÍÎÏìíîïÒÓÔÕÖòóôõöÙÚÛÜùúûüÑñÇçÝýÿŠšŽžŸ' OPERATOR(pg_catalog.||) pg_catalog.chr(160),
        'AAAAAAaaaaaaEEEEeeeeIIIIiiiiOOOOOoooooUUUUuuuuNnCcYyySsZzY ')), '\s+', ' ', 'g'))
$$;

ALTER TABLE ludravenique.registros ADD COLUMN busqueda text GENERATED ALWAYS AS (ludravenique.plegado(
    nombre OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) edad OPERATOR(pg_catalog.||) ' '
    OPERATOR(pg_catalog.||) sexo OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) talla
    OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) peso OPERATOR(pg_catalog.||) ' '
    OPERATOR(pg_catalog.||) fecha OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) institucion
    OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) tipo OPERATOR(pg_catalog.||) ' '
    OPERATOR(pg_catalog.||) observaciones)) STORED;

-- A trigram index finds a part of a word without reading every row. The
-- extension ships with the server and may be added by whoever may create in
-- the database (or is there already); where it is not, the search still
-- works, reading the rows.
DO $$
DECLARE
    esquema name;
BEGIN
    BEGIN
        CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA ludravenique;
    EXCEPTION WHEN insufficient_privilege OR undefined_file OR undefined_object OR feature_not_supported THEN
        RAISE NOTICE 'sin pg_trgm: la búsqueda lee las filas sin índice';
    END;
    SELECT n.nspname INTO esquema FROM pg_catalog.pg_opclass c
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.opcnamespace
        JOIN pg_catalog.pg_am m ON m.oid OPERATOR(pg_catalog.=) c.opcmethod
        WHERE c.opcname OPERATOR(pg_catalog.=) 'gin_trgm_ops' AND m.amname OPERATOR(pg_catalog.=) 'gin';
    IF esquema IS NOT NULL THEN
        EXECUTE pg_catalog.format('CREATE INDEX registros_busqueda ON ludravenique.registros USING gin '
                                  '(busqueda %I.gin_trgm_ops)', esquema);
    END IF;
END
$$;
