INSERT INTO Version (ID, Bez, Nr, 'Date') values (1, 'SA', 2.8, now), (:p, ?, -1e-5, NULL);
ALTER TABLE T RENAME COLUMN a TO b; START TRANSACTION; COMMIT FLUSH
