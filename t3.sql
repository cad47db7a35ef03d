CONNECT '127.0.0.1:/tmp/s.fdb' USER 'SYSDBA' PASSWORD 'wrong'; 
